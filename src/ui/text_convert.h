#pragma once
// Conversions between the plain and the HTML form of an information or licence text, as the
// text viewer uses them when it shows a text without a browser control.

#include <cstddef>

// True when the text holds a closing tag: "</" followed by ">" within the next 18 characters.
[[nodiscard]] bool IsHtmlText(const char* Text);

// Turns the plain text in Buffer into HTML in place: a default style first, each line break
// after a first one in a row becomes "<br>" (the breaks of such a run are dropped), and a blank
// after a blank becomes "&nbsp;". A Capacity of 6 x the text's length + 256 always suffices;
// with less room than the result needs, the text is cut first.
void PlainTextToHtml(char* Buffer, size_t Capacity);

// The document that the browser control gets for Text, in Buffer (6 x the text's length + 256
// bytes): "<html>", with DeclareUtf8 a head that declares the UTF-8 character set, then the
// text and "</html>" (a text whose own html element starts after its leading blanks is not
// wrapped in a second one); for a plain text all of it in its HTML form.
void ComposeViewerDocument(const char* Text, bool DeclareUtf8, char* Buffer, size_t Capacity);
// The text that ComposeViewerDocument puts before the character set's name.
inline constexpr char CHARSET_DECLARATION[] = "charset=";

// Writes the plain form of Html into Out (at most the length of Html and a terminator): line
// breaks become blanks, runs of blanks shrink to one, entities are dropped, "</p>" gives two
// line breaks, "<br>" one, and a style element and every other tag vanish. Returns the length.
size_t HtmlToPlainText(const char* Html, char* Out, size_t Capacity);
