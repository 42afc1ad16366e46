#pragma once

#include <string>
#include <string_view>

namespace kestro {

// Conversions for text that comes from outside: X clients' properties, files the user edited.
namespace TextEncoding {

// Latin-1 (ISO 8859-1, what the ICCCM defines STRING properties to hold) to UTF-8.
std::string latin1ToUtf8(std::string_view latin1);

// `text` itself when it is valid UTF-8; otherwise every byte that is not part of a valid sequence
// becomes the Latin-1 character of that byte, so nothing is dropped and the result is valid.
std::string validUtf8(std::string_view text);

}  // namespace TextEncoding

}  // namespace kestro
