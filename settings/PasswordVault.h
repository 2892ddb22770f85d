#pragma once
// The FTP password at rest: sealed with a random key that belongs to the current user and
// lives in $XDG_CONFIG_HOME/quillorn/ (or ~/.config/quillorn/), folder 0700, key file 0600.
// Both are used only when they are the user's own (the folder reached directly or by the user's
// own link): another user who could plant either could open the password.
#include <string>

// The folder that holds the key, as the environment names it now.
std::string PasswordKeyFolder();

// One line of text that only the key opens; the key is made at the first call.
// Throws Exception naming the folder or key file when the key cannot be made or read, or is not
// the user's own; the message never holds the password.
std::string ProtectPassword(const std::string& Password);

// True when the stored value carries the mark of a protected value, whether or not it opens.
bool IsSealedPassword(const std::string& Stored);

// The password of a protected value that opens with the user's key; any other value
// (a password typed into the file by hand, a value sealed with another key) unchanged.
std::string UnprotectPassword(const std::string& Stored);
