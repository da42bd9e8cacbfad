#pragma once
// System error texts as the window shows them: the C library's own translation into the
// window's language where it has one (glibc keeps its texts in the libc message catalog,
// read through a locale of that language), else its English text. Answers to other
// programs keep the English text; these are for what the window shows.
#include "i18n/i18n.hpp"

#include <string>
#include <string_view>
#include <system_error>

namespace file_explorer::i18n {

// The C library's English text of an error number ("No such file or directory").
std::string english_system_error_text(int code);

// The text of an error number in `language`: the C library's translation when a UTF-8 locale
// of that language is installed and its catalog translates the text, else the English text.
std::string system_error_text(int code, const LanguageId& language);
// The same in the window's language.
std::string system_error_text(int code);
// An error code of the system or generic category as above; any other category's message.
std::string system_error_text(const std::error_code& code);

// A text that is exactly the English text of some error number, in the window's language;
// any other text comes back unchanged. For errors that reach the window as English text.
std::string shown_system_error(std::string_view text);
std::string shown_system_error(std::string_view text, const LanguageId& language);

} // namespace file_explorer::i18n
