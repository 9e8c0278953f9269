#pragma once
// Reading the arguments of one command: options (with values) and positional arguments, with
// one-line errors for what does not fit.

#include "platform.h"

#include <string>
#include <vector>

class ArgReader {
public:
  ArgReader(const char* Command, const std::vector<Argument>& Args) : Name(Command), List(Args) {}

  // True while arguments are left.
  [[nodiscard]] bool More() const { return Index < List.size(); }
  // The next argument is an option ("-x", "--name", "--name=value"); "--" ends the options.
  [[nodiscard]] bool AtOption();
  // The option's name without its value ("-m5" gives "-m" and the value "5" when Attached).
  [[nodiscard]] std::string OptionName(const std::vector<std::string>& Attached = {});
  // The option's value: attached ("--x=v", "-m5") or the next argument.
  [[nodiscard]] Argument Value();
  // The value of a password option (-p, -hp) just read: attached ("-psecret"), or else asked
  // on the terminal without echo, twice when Confirm (a typing error would make a new archive
  // unreadable). Ends vok with a usage error for an empty password, one of more than 127
  // bytes, or when there is no terminal to ask.
  [[nodiscard]] std::string PasswordValue(bool Confirm);
  // The next positional argument.
  [[nodiscard]] Argument Take() { return List[Index++]; }

  // Ends vok with a one-line usage error and EXIT_FATAL.
  [[noreturn]] void Error(const std::string& Text) const;

private:
  const char* Name;
  const std::vector<Argument>& List;
  size_t Index = 0;
  bool OptionsEnded = false;
  Argument PendingValue;
  bool HasPending = false;
  std::string Current;
};
