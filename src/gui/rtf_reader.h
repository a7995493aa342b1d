// Reads rich text (RTF) into a QTextDocument: the subset the report writer emits — header,
// font and colour tables, paragraphs, bold, italic, underline, font and size changes, escapes —
// and the common control words around it. Anything else is skipped, never fatal.
#pragma once

#include <string_view>

class QTextDocument;

// Replaces the content of document with the text of rtf. Control symbols \\ \{ \} give the
// character itself, \'hh a byte; runs of bytes are read as UTF-8 when they are valid UTF-8, else
// as Latin-1. Line ends in the input are ignored; \par starts a paragraph, \line a new line,
// \tab a tab. Groups the reader does not know (\*, \info, \stylesheet, pictures …) are skipped.
// Returns false (and leaves document empty) when rtf does not begin with "{\rtf".
bool rtf_read(std::string_view rtf, QTextDocument* document);
