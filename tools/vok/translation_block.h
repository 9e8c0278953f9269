#pragma once
// The translation block that `vok sfx --messages FILE` places between the stub and the archive
// (pack/message_block.h), made in command_messages.cpp with the texts `vok messages` lists.

#include "platform.h"

#include <string>

// The block made from the translator's file File for Stub (a Windows stub gets the texts in
// the file's code page, any other stub UTF-8). Ends vok with EXIT_OPEN_FAILED when the file
// cannot be read, and with EXIT_FATAL ("translation NAME: why") when it is not a valid
// translation or the block cannot follow Stub where the stub would find it and the archive.
[[nodiscard]] std::string TranslationBlock(const Argument& File, const std::string& Stub);
