#include "service/printer/text/arabic_shaping.h"

#include <algorithm>

namespace {

constexpr WCHAR kFirstArabic = 0x060C;  // the Arabic comma; everything from here on is Arabic
constexpr WCHAR kSpace = 0x0020;
constexpr WCHAR kLam = 0x0644;

// A word ends at a space or at the end of its line.
constexpr bool EndsWord(WCHAR c) {
    return c == kSpace || c == u'\n' || c == u'\r';
}

enum class Joining : BYTE { None, Right, Dual };

struct Letter {
    WCHAR isolated;  // isolated presentation form; final, initial, medial follow at +1, +2, +3
    Joining joining;
};

// U+0621 to U+064A. Hamza has a presentation form but joins nothing; U+063B to U+0640 have
// neither.
constexpr WCHAR kFirstLetter = 0x0621;
constexpr Letter kLetters[] = {
    {0xFE80, Joining::None},  {0xFE81, Joining::Right}, {0xFE83, Joining::Right},  // 0621
    {0xFE85, Joining::Right}, {0xFE87, Joining::Right}, {0xFE89, Joining::Dual},   // 0624
    {0xFE8D, Joining::Right}, {0xFE8F, Joining::Dual},  {0xFE93, Joining::Right},  // 0627
    {0xFE95, Joining::Dual},  {0xFE99, Joining::Dual},  {0xFE9D, Joining::Dual},   // 062A
    {0xFEA1, Joining::Dual},  {0xFEA5, Joining::Dual},  {0xFEA9, Joining::Right},  // 062D
    {0xFEAB, Joining::Right}, {0xFEAD, Joining::Right}, {0xFEAF, Joining::Right},  // 0630
    {0xFEB1, Joining::Dual},  {0xFEB5, Joining::Dual},  {0xFEB9, Joining::Dual},   // 0633
    {0xFEBD, Joining::Dual},  {0xFEC1, Joining::Dual},  {0xFEC5, Joining::Dual},   // 0636
    {0xFEC9, Joining::Dual},  {0xFECD, Joining::Dual},  {0, Joining::None},        // 0639
    {0, Joining::None},       {0, Joining::None},       {0, Joining::None},        // 063C
    {0, Joining::None},       {0, Joining::None},       {0xFED1, Joining::Dual},   // 063F
    {0xFED5, Joining::Dual},  {0xFED9, Joining::Dual},  {0xFEDD, Joining::Dual},   // 0642
    {0xFEE1, Joining::Dual},  {0xFEE5, Joining::Dual},  {0xFEE9, Joining::Dual},   // 0645
    {0xFEED, Joining::Right}, {0xFEEF, Joining::Right}, {0xFEF1, Joining::Dual},   // 0648
};
constexpr WCHAR kLastLetter = kFirstLetter + std::size(kLetters) - 1;
static_assert(kLastLetter == 0x064A);

const Letter* FindLetter(WCHAR c) {
    if (c < kFirstLetter || c > kLastLetter)
        return nullptr;
    const Letter& letter = kLetters[c - kFirstLetter];
    return letter.isolated != 0 ? &letter : nullptr;
}

// The isolated lam-alef ligature for an alef after lam, or 0 when the pair forms none.
WCHAR LamAlefLigature(WCHAR alef) {
    switch (alef) {
        case 0x0622:
            return 0xFEF5;
        case 0x0623:
            return 0xFEF7;
        case 0x0625:
            return 0xFEF9;
        case 0x0627:
            return 0xFEFB;
        default:
            return 0;
    }
}

enum class Position { First, Middle, Last };

WCHAR ShapeLetter(WCHAR c, Position position, bool afterRightJoining) {
    const Letter* letter = FindLetter(c);
    if (!letter || letter->joining == Joining::None)
        return c;
    const bool dual = letter->joining == Joining::Dual;
    const WCHAR final = letter->isolated + 1;
    const WCHAR initial = letter->isolated + 2;
    const WCHAR medial = letter->isolated + 3;
    switch (position) {
        case Position::First:
            return dual ? initial : c;
        case Position::Middle:
            if (dual)
                return afterRightJoining ? initial : medial;
            return afterRightJoining ? c : final;
        case Position::Last:
            return afterRightJoining ? c : final;
    }
    return c;
}

bool IsRightJoining(WCHAR c) {
    const Letter* letter = FindLetter(c);
    return letter && letter->joining == Joining::Right;
}

// Appends the shaped characters of the Arabic run text[begin, end) to `out`, in logical
// order. The lam-alef rule looks past the run's end into the text for the character after
// the alef.
void ShapeRun(WStringView text, std::size_t begin, std::size_t end, WString* out) {
    if (end - begin < 2) {
        out->append(text.substr(begin, end - begin));
        return;
    }
    bool afterRightJoining = false;  // whether the character shaped just before is right-joining
    bool afterLigature = false;
    for (std::size_t i = begin; i < end;) {
        const WCHAR c = text[i];
        Position position = Position::Middle;
        if (i == begin || afterLigature)
            position = Position::First;
        else if (i == end - 1)
            position = Position::Last;
        afterLigature = false;

        const WCHAR ligature = c == kLam && position != Position::Last && i + 1 < end
                                   ? LamAlefLigature(text[i + 1])
                                   : 0;
        if (ligature != 0) {
            bool final = false;
            if (position == Position::First)
                final = i + 2 < text.size() && !EndsWord(text[i + 2]);
            else
                final = !afterRightJoining;
            out->push_back(final ? static_cast<WCHAR>(ligature + 1) : ligature);
            afterRightJoining = false;
            afterLigature = true;
            i += 2;
            continue;
        }
        out->push_back(ShapeLetter(c, position, afterRightJoining));
        afterRightJoining = IsRightJoining(c);
        ++i;
    }
}

enum class Segment { Arabic, Space, Neutral };

// Characters from U+0100 to U+060B join the neutral runs: they have no place of their own,
// and keeping them beside the Latin text around them keeps that text readable.
Segment SegmentOf(WCHAR c) {
    if (c >= kFirstArabic)
        return Segment::Arabic;
    return c == kSpace ? Segment::Space : Segment::Neutral;
}

// The start of the run of `kind` that ends at `end` (exclusive), not reaching before `floor`.
std::size_t RunStart(WStringView text, std::size_t end, std::size_t floor, Segment kind) {
    std::size_t start = end - 1;
    while (start > floor && SegmentOf(text[start - 1]) == kind)
        --start;
    return start;
}

}  // namespace

WString ShapeArabic(WStringView text) {
    std::size_t first = 0;
    while (first < text.size() && text[first] < kFirstArabic)
        ++first;
    if (first == text.size())
        return WString(text);

    // The tail: the spaces after the last segment R that is not a space and, for a neutral R,
    // R itself with the spaces directly before it. The paragraph starts with an Arabic
    // character, so R exists and any neutral R starts after `first`.
    std::size_t rEnd = text.size();
    while (text[rEnd - 1] == kSpace)
        --rEnd;
    const std::size_t trailingSpaces = text.size() - rEnd;
    std::size_t bodyEnd = rEnd;
    std::size_t rStart = rEnd;
    std::size_t leadingSpaces = 0;
    if (SegmentOf(text[rEnd - 1]) == Segment::Neutral) {
        rStart = RunStart(text, rEnd, first, Segment::Neutral);
        bodyEnd = rStart;
        while (text[bodyEnd - 1] == kSpace)
            --bodyEnd;
        leadingSpaces = rStart - bodyEnd;
    }

    WString result;
    result.reserve(text.size());
    result.append(text.substr(0, first));
    // The body's segments from last to first; an Arabic run is shaped in logical order and
    // then turned around.
    for (std::size_t end = bodyEnd; end > first;) {
        const Segment kind = SegmentOf(text[end - 1]);
        if (kind == Segment::Space) {
            result.push_back(kSpace);
            --end;
            continue;
        }
        const std::size_t start = RunStart(text, end, first, kind);
        if (kind == Segment::Arabic) {
            const std::size_t shapedFrom = result.size();
            ShapeRun(text, start, end, &result);
            std::reverse(result.begin() + static_cast<std::ptrdiff_t>(shapedFrom), result.end());
        } else {
            result.append(text.substr(start, end - start));
        }
        end = start;
    }
    result.append(leadingSpaces + trailingSpaces, kSpace);
    result.append(text.substr(rStart, rEnd - rStart));
    return result;
}

std::vector<BYTE> MapArabicBytes(WStringView text) {
    std::vector<BYTE> bytes;
    bytes.reserve(text.size());
    for (const WCHAR c : text) {
        BYTE byte = 0x3F;
        if (c < 0x80)
            byte = static_cast<BYTE>(c);
        else if (c == 0x060C)
            byte = 0x2C;
        else if (c == 0x061B)
            byte = 0x3B;
        else if (const Letter* letter = FindLetter(c))
            byte = static_cast<BYTE>(letter->isolated & 0xFF);
        else if (c >= 0xFE80 && c <= 0xFEFC)
            byte = static_cast<BYTE>(c & 0xFF);
        bytes.push_back(byte);
    }
    return bytes;
}
