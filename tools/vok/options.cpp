/*
 * Walks the arguments of one command with a single index that moves only forward. The caller asks
 * AtOption, takes the name with OptionName and then, for an option with a value, calls Value or
 * PasswordValue. A value attached to the name waits in PendingValue between those calls; without
 * one, Value takes the next argument. Whatever does not fit ends the program through Error.
 */
#include "options.h"

#include "base/secure_wipe.h"
#include "console.h"
#include "crypt/password.h"

bool ArgReader::AtOption() {
  if (!More() || OptionsEnded) return false;
  const std::string& A = List[Index].Narrow;
  // The "--" itself is consumed here, and from then on even "-x" counts as positional.
  if (A == "--") {
    OptionsEnded = true;
    Index++;
    return false;
  }
  // A lone "-" is positional too.
  return A.size() > 1 && A[0] == '-';
}

std::string ArgReader::OptionName(const std::vector<std::string>& Attached) {
  const Argument& Arg = List[Index++];
  std::string A = Arg.Narrow;
  HasPending = false;
  // Options are ASCII, so the value starts at the same position in both forms.
  size_t Cut = std::string::npos;
  // The first "=" cuts: "--x=a=b" gives the name "--x" and the value "a=b".
  const size_t Equals = A.find('=');
  if (A.rfind("--", 0) == 0 && Equals != std::string::npos) {
    Cut = Equals + 1;
    A.resize(Equals);
  } else {
    // The first match wins, so a prefix that begins another one must stand after it in Attached.
    // An argument equal to its prefix gets no pending value: "-m5" leaves "5", "-m" leaves the
    // next argument to Value.
    for (const std::string& Prefix : Attached) {
      if (A.size() > Prefix.size() && A.rfind(Prefix, 0) == 0) {
        Cut = Prefix.size();
        A = Prefix;
        break;
      }
    }
  }
  if (Cut != std::string::npos) {
    PendingValue.Narrow = Arg.Narrow.substr(Cut);
    // substr throws when it starts past the end, hence the test for a shorter wide form.
    PendingValue.Wide = Cut <= Arg.Wide.size() ? Arg.Wide.substr(Cut) : std::u16string();
    HasPending = true;
  }
  Current = A;
  return A;
}

Argument ArgReader::Value() {
  if (HasPending) {
    HasPending = false;
    return PendingValue;
  }
  if (!More()) Error("option " + Current + " needs a value");
  return List[Index++];
}

std::string ArgReader::PasswordValue(bool Confirm) {
  std::string Password;
  if (HasPending) {
    HasPending = false;
    Password = PendingValue.Narrow;
    SecureWipe(PendingValue.Narrow.data(), PendingValue.Narrow.size());
  } else {
    if (!ReadTerminalLine("Enter password: ", true, Password))
      Error("no terminal to ask for the password; give it as " + Current + "PASSWORD");
    if (Confirm) {
      std::string Again;
      const bool Same = ReadTerminalLine("Repeat password: ", true, Again) && Again == Password;
      // Wiped before the result is acted on, since Error does not return.
      SecureWipe(Again.data(), Again.size());
      if (!Same) Error("the passwords differ");
    }
  }
  if (Password.empty()) Error("the password is empty");
  if (Password.size() >= PASSWORD_CAPACITY)
    Error("the password is longer than " + std::to_string(PASSWORD_CAPACITY - 1) + " bytes");
  return Password;
}

void ArgReader::Error(const std::string& Text) const {
  Fail(EXIT_FATAL, std::string(Name) + ": " + Text + " (see vok " + Name + " --help)");
}
