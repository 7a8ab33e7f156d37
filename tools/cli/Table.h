// SPDX-License-Identifier: MIT
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace PoolbridgeCli {

enum class Align { Left, Right };

struct Column {
    std::string header;
    Align align = Align::Left;
};

// A table for a terminal: a header row, then one row per item, columns two blanks apart and
// padded to their widest cell. Cells are made terminal-safe when they are added.
class Table {
  public:
    explicit Table(std::vector<Column> columns);

    // A row with fewer cells than columns is filled with empty cells; extra cells are dropped.
    void AddRow(const std::vector<std::string>& cells);
    void Render(std::ostream& out) const;

  private:
    std::vector<size_t> ColumnWidths() const;
    void RenderRow(std::ostream& out, const std::vector<std::string>& cells,
                   const std::vector<size_t>& widths) const;

    std::vector<Column> columns_;
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace PoolbridgeCli
