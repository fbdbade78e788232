// The command line a second start hands to the running editor: its items
// joined into one text and split back, each exactly as it was given.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The items as one text, separated by blanks. An item that is empty or holds
// a blank, a control character or a double quote stands in double quotes;
// inside them a double quote is written as \" and the backslashes right
// before a double quote or the closing quote are doubled. Other backslashes
// stay single, so plain names read as typed.
std::string JoinCommandLine(const std::vector<std::string>& Items);
// One item as JoinCommandLine writes it.
std::string QuoteCommandLineItem(std::string_view Item);

// Reads the item that starts at or after Pos (blanks and tabs before it are
// skipped) into Item and moves Pos past it; false when only blanks and tabs
// are left. Every text splits without fault, and what JoinCommandLine wrote
// splits back into its items.
bool NextCommandLineItem(std::string_view Line, size_t& Pos, std::string& Item);
std::vector<std::string> SplitCommandLine(std::string_view Line);

}  // namespace kv
