// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace PoolbridgeCli {

// Names and messages come from the daemon and from the command line. Before they reach a
// terminal, control characters and bytes that are not UTF-8 are written as \xHH, and invisible
// format characters (bidirectional controls, zero-width characters) as \uHHHH, so that no text
// can move the cursor, recolour the screen, hide other output or pass for another name.
std::string TerminalSafe(std::string_view text);

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0 when it starts with a
// byte that does not begin one.
size_t Utf8Length(std::string_view text);

// True when `text` is well-formed UTF-8 without a zero byte: what a D-Bus string can hold.
bool IsDBusText(std::string_view text);

// Columns a terminal-safe text takes: two per East Asian wide or fullwidth character (CJK,
// Hangul, most emoji), none per combining mark or zero-width character, one per other character.
size_t DisplayWidth(std::string_view safeText);

}  // namespace PoolbridgeCli
