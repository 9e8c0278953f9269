#pragma once
// Translations of the self-extractor: the texts a translator translates, and the block that
// `vok sfx --messages FILE` places between the stub and the archive (pack/message_block.h).

#include "pack/message_block.h"
#include "platform.h"

#include <string>
#include <vector>

// Every text of the string table and every dialog caption and control text.
[[nodiscard]] std::vector<TranslatableText> TranslatableTexts();

// The block made from the translator's file File for Stub (a Windows stub gets the texts in
// the file's code page, any other stub UTF-8). Ends vok with EXIT_OPEN_FAILED when the file
// cannot be read, and with EXIT_FATAL ("translation NAME: why") when it is not a valid
// translation or the block cannot follow Stub where the stub would find it and the archive.
[[nodiscard]] std::string TranslationBlock(const Argument& File, const std::string& Stub);
