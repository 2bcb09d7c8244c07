#pragma once
// Names and paths as the report shows them: a control character would
// break a table line or drive the terminal, so it is shown as '?'. That is
// a C0 control byte or DEL, a C1 control in UTF-8 (U+0080 to U+009F, CSI
// among them), and a lone byte 80h to 9Fh, which a terminal that does not
// read UTF-8 takes as a C1 control. The file itself is always opened by its
// real name.

#include <cstddef>
#include <string>
#include <string_view>

std::string ShownName(std::string_view name);

// The path of a listed file as the report gives it, in `path`: the
// directory's path as its heading has it, a '/', and the name.
void AssignFilePath(std::string& path, std::string_view directory,
                    std::string_view name);

// Every byte is printable ASCII: the text is shown as it is, one column a
// byte, as most names are.
bool ShownAsIs(std::string_view text);

// The length in bytes of the character, or of the byte that begins none,
// at the start of `text` (not empty); `hidden` tells whether it is shown
// as one '?'. Needs no memory, for the note of a run out of it.
size_t ShownCharacter(std::string_view text, bool& hidden);

// One ASCII byte as shown; a byte from 80h up is left to ShownCharacter.
inline char ShownByte(char c) {
  unsigned char byte = static_cast<unsigned char>(c);
  return (byte < 0x20 || byte == 0x7F) ? '?' : c;
}

// Columns a text fills on a terminal, whatever the locale: East Asian wide
// and fullwidth characters 2, combining marks and zero-width characters 0,
// every other character 1, and each byte that is not part of well-formed
// UTF-8 1.
size_t ShownWidth(std::string_view text);
