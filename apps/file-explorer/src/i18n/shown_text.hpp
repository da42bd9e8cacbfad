#pragma once
// Sentences said twice: another program that asked is answered in English (its answers are
// the same whatever the window's language), while the window shows the same sentence in its
// own language. The English catalog holds each such sentence under a message id with the very
// text the program is answered with, so the window finds the message by that text, as a
// translation catalog keyed by the English text would.
#include "i18n/i18n.hpp"

#include <string>
#include <string_view>

namespace file_explorer::i18n {

// A text as the window shows it: the message whose English text (without arguments) it is, in
// the window's language; else a C library error text in the window's language; else, for
// "what: why", each side so; else the text unchanged.
std::string shown_text(std::string_view text);
std::string shown_text(std::string_view text, const LanguageId& language);

// A message as another program is answered with it: its English text, whatever the window's
// language (the window shows the same message in its own).
std::string answer_text(std::string_view id, const MessageArgs& args = {});

} // namespace file_explorer::i18n
