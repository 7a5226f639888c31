// The opt-in forms of a harvested item: the attribute value a browser would take, and the JSON
// string texts of the --json output.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The attribute value a browser would take from AItem: blanks (space, tab, CR, LF) at the start
// are dropped; a value that then begins with ' or " runs to the next identical quote (or its end),
// any other to its first blank (or its end); bytes below 0x21 and 0x7F left inside are written as
// "%" and two hex digits, so that one item stays one line.
std::string CleanItem(std::string_view AItem);

// Appends AText as a JSON string with its quotes to VJson. Valid UTF-8 is kept; each byte of an
// invalid sequence becomes U+FFFD.
void AppendJsonText(std::string& VJson, std::string_view AText);
// Appends ABytes as a JSON string with its quotes to VJson, losslessly: every byte of 0x80 or more
// is written as \u00XX (one code point per byte, the Latin-1 view).
void AppendJsonBytes(std::string& VJson, std::string_view ABytes);

// What AppendJsonText and AppendJsonBytes append, handed to AWrite in pieces of about APiece bytes
// instead, for an item too large to be copied whole once more.
void WriteJsonText(std::string_view AText, std::size_t APiece, const std::function<void(std::string_view)>& AWrite);
void WriteJsonBytes(std::string_view ABytes, std::size_t APiece, const std::function<void(std::string_view)>& AWrite);
