#pragma once
// Conversions between the plain and the HTML form of an information or licence text, as the
// text viewer uses them when it shows a text without a browser control.

#include <cstddef>

// True when the text holds a closing tag: "</" followed by ">" within the next 18 characters.
[[nodiscard]] bool IsHtmlText(const char* Text);

// Turns the plain text in Buffer into HTML in place: a default style first, each line break
// after a first one in a row becomes "<br>" (the breaks of such a run are dropped), and a blank
// after a blank becomes "&nbsp;". Capacity must be at least 6 x the text's length + 256.
void PlainTextToHtml(char* Buffer, size_t Capacity);

// Writes the plain form of Html into Out (at most the length of Html and a terminator): line
// breaks become blanks, runs of blanks shrink to one, entities are dropped, "</p>" gives two
// line breaks, "<br>" one, and a style element and every other tag vanish. Returns the length.
size_t HtmlToPlainText(const char* Html, char* Out, size_t Capacity);
