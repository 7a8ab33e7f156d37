// SPDX-License-Identifier: MIT
#include "Table.h"

#include <algorithm>

#include "TerminalText.h"

namespace PoolbridgeCli {
namespace {

constexpr const char* ColumnGap = "  ";

}  // namespace

Table::Table(std::vector<Column> columns) : columns_(std::move(columns)) {}

void Table::AddRow(const std::vector<std::string>& cells) {
    std::vector<std::string> row(columns_.size());
    for (size_t i = 0; i < row.size() && i < cells.size(); ++i) {
        row[i] = TerminalSafe(cells[i]);
    }
    rows_.push_back(std::move(row));
}

std::vector<size_t> Table::ColumnWidths() const {
    std::vector<size_t> widths;
    for (const Column& column : columns_) {
        widths.push_back(DisplayWidth(column.header));
    }
    for (const auto& row : rows_) {
        for (size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], DisplayWidth(row[i]));
        }
    }
    return widths;
}

void Table::RenderRow(std::ostream& out, const std::vector<std::string>& cells,
                      const std::vector<size_t>& widths) const {
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
        std::string padding(widths[i] - DisplayWidth(cells[i]), ' ');
        if (i > 0) {
            line += ColumnGap;
        }
        if (columns_[i].align == Align::Right) {
            line += padding + cells[i];
        } else {
            line += cells[i] + padding;
        }
    }
    line.erase(line.find_last_not_of(' ') + 1);
    out << line << '\n';
}

void Table::Render(std::ostream& out) const {
    std::vector<size_t> widths = ColumnWidths();
    std::vector<std::string> headers;
    for (const Column& column : columns_) {
        headers.push_back(column.header);
    }
    RenderRow(out, headers, widths);
    for (const auto& row : rows_) {
        RenderRow(out, row, widths);
    }
}

}  // namespace PoolbridgeCli
