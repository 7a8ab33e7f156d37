// SPDX-License-Identifier: MIT
#include "TerminalText.h"

#include <fmt/format.h>

#include <algorithm>

namespace PoolbridgeCli {
namespace {

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0.
size_t Utf8SequenceLength(std::string_view text) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    auto continuation = [&](size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if (!continuation(i)) {
            return 0;
        }
    }
    unsigned char second = byte(1);
    bool overlong = (lead == 0xE0 && second < 0xA0) || (lead == 0xF0 && second < 0x90);
    bool surrogate = lead == 0xED && second >= 0xA0;
    bool tooLarge = lead == 0xF4 && second >= 0x90;
    return overlong || surrogate || tooLarge ? 0 : length;
}

// C0 controls, DEL, and the C1 controls U+0080 to U+009F (encoded C2 80 to C2 9F).
bool IsControl(std::string_view sequence) {
    auto lead = static_cast<unsigned char>(sequence[0]);
    if (sequence.size() == 1) {
        return lead < 0x20 || lead == 0x7F;
    }
    return sequence.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(sequence[1]) < 0xA0;
}

struct CodePointRange {
    char32_t first;
    char32_t last;
};

constexpr CodePointRange WideRanges[] = {
    {0x1100, 0x115F},   {0x2329, 0x232A},   {0x2E80, 0x303E},   {0x3040, 0xA4CF},
    {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Combining marks and variation selectors; the invisible format characters are escaped
// before widths are counted.
constexpr CodePointRange ZeroWidthRanges[] = {
    {0x0300, 0x036F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
};

// Characters that show nothing but change how the text around them is shown: Unicode's format
// characters (among them the bidirectional embeddings, overrides and isolates, U+202A to U+202E
// and U+2066 to U+2069, which can make "tank" and "knat" look alike) and the line and paragraph
// separators.
constexpr CodePointRange InvisibleRanges[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

template <size_t N>
bool InRanges(char32_t codePoint, const CodePointRange (&ranges)[N]) {
    for (const CodePointRange& range : ranges) {
        if (codePoint >= range.first && codePoint <= range.last) {
            return true;
        }
    }
    return false;
}

// The code point of a well-formed sequence of `length` bytes.
char32_t DecodeSequence(std::string_view text, size_t length) {
    constexpr unsigned char LeadMasks[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t codePoint = static_cast<unsigned char>(text[0]) & LeadMasks[length];
    for (size_t i = 1; i < length; ++i) {
        codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    return codePoint;
}

size_t ColumnsOf(char32_t codePoint) {
    if (InRanges(codePoint, ZeroWidthRanges)) {
        return 0;
    }
    return InRanges(codePoint, WideRanges) ? 2 : 1;
}

void AppendEscaped(std::string& out, std::string_view bytes) {
    for (char c : bytes) {
        out += fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
    }
}

// A backslash, "u" and four hexadecimal digits; "U" and eight past the Basic Multilingual Plane.
void AppendEscapedCodePoint(std::string& out, char32_t codePoint) {
    out += codePoint > 0xFFFF ? fmt::format("\\U{:08x}", static_cast<uint32_t>(codePoint))
                              : fmt::format("\\u{:04x}", static_cast<uint32_t>(codePoint));
}

}  // namespace

std::string TerminalSafe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        size_t length = Utf8SequenceLength(text);
        std::string_view sequence = text.substr(0, length == 0 ? 1 : length);
        if (length == 0 || IsControl(sequence)) {
            AppendEscaped(out, sequence);
        } else if (char32_t codePoint = DecodeSequence(sequence, length);
                   InRanges(codePoint, InvisibleRanges)) {
            AppendEscapedCodePoint(out, codePoint);
        } else {
            out += sequence;
        }
        text.remove_prefix(sequence.size());
    }
    return out;
}

size_t Utf8Length(std::string_view text) {
    return text.empty() ? 0 : Utf8SequenceLength(text);
}

bool IsDBusText(std::string_view text) {
    while (!text.empty()) {
        size_t length = Utf8SequenceLength(text);
        if (length == 0 || text[0] == '\0') {
            return false;
        }
        text.remove_prefix(length);
    }
    return true;
}

size_t DisplayWidth(std::string_view safeText) {
    size_t width = 0;
    while (!safeText.empty()) {
        size_t length = std::max<size_t>(Utf8SequenceLength(safeText), 1);
        width += length == 1 ? 1 : ColumnsOf(DecodeSequence(safeText, length));
        safeText.remove_prefix(std::min(length, safeText.size()));
    }
    return width;
}

}  // namespace PoolbridgeCli
