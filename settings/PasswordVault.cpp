/*
 * Seals a password into one line of printable text with libsodium's secretbox and opens it again,
 * using a key kept in a file of the user. Sealing finds or makes the key, then joins nonce and
 * ciphertext, encodes them as Base64 and puts a prefix in front. Opening undoes these steps but
 * makes no key, and it answers a failure by returning the stored text, where sealing throws.
 */
#include "settings/PasswordVault.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "platform/FileUtils.h"
#include "platform/SysUtils.h"

namespace {
// Stored values are recognised by this text alone; with another prefix, the ones already written
// would be taken for plain passwords.
const std::string ProtectedPrefix = "quillorn-sealed:";
constexpr const char* KeyFileName = "password.key";
constexpr int Base64Variant = sodium_base64_VARIANT_ORIGINAL;

using TKey = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Wipes the key when it goes out of scope.
struct TKeyHolder {
  TKey Key{};
  // An ordinary memset just before the memory dies may be removed by the optimiser; sodium_memzero
  // is made to stay.
  ~TKeyHolder() { sodium_memzero(Key.data(), Key.size()); }
};

void EnsureSodium() {
  // sodium_init returns 1 when the library is already set up, so only a negative result is a
  // failure and repeated calls do no harm.
  if (sodium_init() < 0) throw Exception("The encryption library could not be initialised");
}

std::string KeyFilePath() { return PasswordKeyFolder() + "/" + KeyFileName; }

std::string SystemError() { return std::strerror(errno); }

// Reads exactly the key's length; false when the file is missing, short or long.
bool ReadKeyFile(const std::string& Path, TKey& Key) {
  const int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (Fd < 0) return false;
  // A read may deliver fewer bytes than asked, so the loop gathers them. After a false result Key
  // may be partly filled and must not be used.
  size_t Got = 0;
  bool Ok = true;
  while (Got < Key.size()) {
    const ssize_t N = read(Fd, Key.data() + Got, Key.size() - Got);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) { Ok = false; break; }
    Got += static_cast<size_t>(N);
  }
  unsigned char Extra;
  // One more read must report the end of the file: with a 32-byte key, a file of 33 bytes is
  // refused here.
  if (Ok && read(Fd, &Extra, 1) != 0) Ok = false;
  close(Fd);
  return Ok;
}

void MakeKeyFolder(const std::string& Folder) {
  const std::string Parent = ExtractFilePath(Folder);
  if (!Parent.empty() && !ForceDirectories(Parent))
    throw Exception("Cannot create the folder " + Parent + ": " + SystemError());
  if (mkdir(Folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw Exception("Cannot create the folder " + Folder + ": " + SystemError());
  // EEXIST is also what mkdir gives when a plain file has the name, hence this second check.
  if (!DirectoryExists(Folder)) throw Exception("Not a folder: " + Folder);
  // A folder made earlier by hand may be open to others; the key is for this user alone.
  struct stat St;
  // Mode 0755 leaves 0055 under the mask 0077 and is narrowed to 0700; a folder owned by another
  // user is left alone.
  if (stat(Folder.c_str(), &St) == 0 && St.st_uid == geteuid() && (St.st_mode & 0077) != 0)
    chmod(Folder.c_str(), 0700);
}

// A new key file, made so that no other user can ever read it; false when one appeared meanwhile.
bool CreateKeyFile(const std::string& Path, TKey& Key) {
  // O_EXCL lets only one of two programs starting together make the file; the other gets EEXIST
  // and goes on to read that key.
  const int Fd = open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (Fd < 0) {
    if (errno == EEXIST) return false;
    throw Exception("Cannot create the key file " + Path + ": " + SystemError());
  }
  randombytes_buf(Key.data(), Key.size());
  size_t Done = 0;
  while (Done < Key.size()) {
    const ssize_t N = write(Fd, Key.data() + Done, Key.size() - Done);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Done += static_cast<size_t>(N);
  }
  const bool Ok = Done == Key.size() && fsync(Fd) == 0;
  // The text is taken now because close and unlink may change errno.
  const std::string Error = SystemError();
  close(Fd);
  if (!Ok) {
    // A partial file left behind would be reported as damaged at the next call.
    unlink(Path.c_str());
    throw Exception("Cannot write the key file " + Path + ": " + Error);
  }
  return true;
}

void LoadOrCreateKey(TKey& Key) {
  const std::string Folder = PasswordKeyFolder();
  const std::string Path = KeyFilePath();
  MakeKeyFolder(Folder);
  if (ReadKeyFile(Path, Key)) return;
  // An existing file is not replaced, since passwords sealed with its key could then no longer be
  // opened.
  if (FileExists(Path)) throw Exception("The key file " + Path + " is damaged; remove it to make a new one");
  if (CreateKeyFile(Path, Key)) return;
  if (!ReadKeyFile(Path, Key)) throw Exception("The key file " + Path + " cannot be read");
}

std::string ToBase64(const std::vector<unsigned char>& Bytes) {
  // The length counts the closing NUL: 3 bytes need 5 places, and the resize below leaves the 4
  // characters of text.
  std::string Out(sodium_base64_encoded_len(Bytes.size(), Base64Variant), '\0');
  sodium_bin2base64(Out.data(), Out.size(), Bytes.data(), Bytes.size(), Base64Variant);
  Out.resize(std::strlen(Out.c_str()));
  return Out;
}

std::optional<std::vector<unsigned char>> FromBase64(const std::string& Text) {
  // Base64 shrinks on decoding, so the text's own length is room enough. With no ignore list and
  // no end pointer, a stray character or blank makes the decoding fail.
  std::vector<unsigned char> Bytes(Text.size());
  size_t Length = 0;
  if (sodium_base642bin(Bytes.data(), Bytes.size(), Text.data(), Text.size(), nullptr, &Length, nullptr,
                        Base64Variant) != 0)
    return std::nullopt;
  Bytes.resize(Length);
  return Bytes;
}
} // namespace

std::string PasswordKeyFolder() {
  const char* Config = std::getenv("XDG_CONFIG_HOME");
  // A relative path is passed over, as it would make the key's place depend on the current folder.
  if (Config && Config[0] == '/') return std::string(Config) + "/quillorn";
  const char* Home = std::getenv("HOME");
  if (!Home || !*Home) {
    const passwd* User = getpwuid(getuid());
    Home = User && User->pw_dir ? User->pw_dir : "/";
  }
  return std::string(Home) + "/.config/quillorn";
}

std::string ProtectPassword(const std::string& Password) {
  EnsureSodium();
  TKeyHolder Holder;
  LoadOrCreateKey(Holder.Key);
  // The layout is nonce, then tag and ciphertext: 24 + 16 + 8 = 48 bytes for a password of 8,
  // which become 64 Base64 characters.
  std::vector<unsigned char> Sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + Password.size());
  unsigned char* Nonce = Sealed.data();
  // The nonce must not repeat under one key. A new one for each call also makes the same password
  // give a different text each time.
  randombytes_buf(Nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(Sealed.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(Password.data()), Password.size(), Nonce,
                        Holder.Key.data());
  return ProtectedPrefix + ToBase64(Sealed);
}

bool IsSealedPassword(const std::string& Stored) {
  return Stored.compare(0, ProtectedPrefix.size(), ProtectedPrefix) == 0;
}

std::string UnprotectPassword(const std::string& Stored) {
  if (!IsSealedPassword(Stored)) return Stored;
  if (sodium_init() < 0) return Stored;
  const auto Sealed = FromBase64(Stored.substr(ProtectedPrefix.size()));
  // Keeps the unsigned subtractions below from wrapping. Exactly 40 bytes is allowed and stands
  // for an empty password.
  if (!Sealed || Sealed->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return Stored;
  TKeyHolder Holder;
  if (!ReadKeyFile(KeyFilePath(), Holder.Key)) return Stored;
  const size_t CipherLength = Sealed->size() - crypto_secretbox_NONCEBYTES;
  std::string Clear(CipherLength - crypto_secretbox_MACBYTES, '\0');
  // The tag is checked before the text is accepted, so a wrong key or a changed byte ends in the
  // stored text, not in garbage.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(Clear.data()),
                                 Sealed->data() + crypto_secretbox_NONCEBYTES, CipherLength, Sealed->data(),
                                 Holder.Key.data()) != 0)
    return Stored;
  return Clear;
}
