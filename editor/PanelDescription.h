#pragma once
// The value syntaxes of the device description's panel sections: how the
// loader reads an attribute as an integer, an "auto" integer (hexadecimal
// with "0x" or unsigned decimal), a value list, a name list or an offset
// list, and how it finds sections and templates in the description.
//
// Numbers are read strictly: any stray character, and any number beyond
// int, reads as 0.
#include "core/Vector.h"

#include <optional>
#include <string>
#include <string_view>

class XmlElement;

// Optional "-" and decimal digits; anything else (or out of range) is 0.
int ReadDescriptionInt(std::string_view text);
// Sizes a description gives (widths, heights, rows, spacings, margins,
// caption widths) lie within -kMaxDescriptionSize .. kMaxDescriptionSize:
// far beyond any panel, and small enough that no scaled size, nor a sum of
// them, leaves int.
constexpr int kMaxDescriptionSize = 10000;
// ReadDescriptionInt's value, brought within the size bounds.
int ReadDescriptionSize(std::string_view text);
// "0x" and hexadecimal digits, or unsigned decimal digits; anything else is 0.
int ReadDescriptionAutoInt(std::string_view text);
// Integers separated by "|" (an empty or malformed item is 0); "" is empty.
qv::vector<int> parse_values(std::string_view text);
// Splits at `separator`, items unchanged; "" is empty.
qv::vector<std::string> SplitDescriptionList(std::string_view text, char separator);

namespace desc {
bool has(const XmlElement* e, std::string_view name);
// The decoded text; "" when absent.
std::string text(const XmlElement* e, std::string_view name);
int integer(const XmlElement* e, std::string_view name);
// A size: the integer brought within the size bounds; 0 when absent.
int size(const XmlElement* e, std::string_view name);
// The integer when present, else `fallback`.
int present(const XmlElement* e, std::string_view name, int fallback);
bool flag(const XmlElement* e, std::string_view name);
int autoInteger(const XmlElement* e, std::string_view name);
} // namespace desc

// The first element (depth first, `root` included) with that tag whose
// "name" is `name`: an exact match first, else one ignoring ASCII case.
const XmlElement* FindNamedElement(const XmlElement* root, std::string_view tag, std::string_view name);
