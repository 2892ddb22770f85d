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
#include <utility>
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

// Closes the descriptor when it goes out of scope.
class TDescriptor {
public:
  explicit TDescriptor(int Fd) : FFd(Fd) {}
  TDescriptor(TDescriptor&& Other) noexcept : FFd(std::exchange(Other.FFd, -1)) {}
  TDescriptor& operator=(TDescriptor&&) = delete;
  ~TDescriptor() {
    if (FFd >= 0) close(FFd);
  }
  int Fd() const { return FFd; }
  explicit operator bool() const { return FFd >= 0; }

private:
  int FFd;
};

bool SameFile(const struct stat& A, const struct stat& B) { return A.st_dev == B.st_dev && A.st_ino == B.st_ino; }

// The key folder, open, when it is a directory of this user's, named directly or by a link that
// is this user's as well; otherwise closed, with the reason in Refusal. Another user who could
// plant the folder or the link could plant the key too, and so open the sealed password.
TDescriptor OpenKeyFolder(const std::string& Folder, std::string& Refusal) {
  TDescriptor Dir(open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat Target, Named;
  if (!Dir || fstat(Dir.Fd(), &Target) != 0 || lstat(Folder.c_str(), &Named) != 0) {
    const int Error = errno;
    Refusal = Error == ENOTDIR ? "Not a folder: " + Folder
                               : "Cannot open the folder " + Folder + ": " + std::strerror(Error);
    return TDescriptor(-1);
  }
  // A folder not reached through a link must be the one that was opened, not one swapped in since.
  const bool NamedIsOwn = S_ISLNK(Named.st_mode) ? Named.st_uid == geteuid() : SameFile(Named, Target);
  if (Target.st_uid != geteuid() || !NamedIsOwn) {
    Refusal = "The folder " + Folder + " does not belong to this user";
    return TDescriptor(-1);
  }
  return Dir;
}

// What was found in the key file's place.
enum class TKeyFile { Read, Missing, NotOwn, Damaged };

// Reads exactly the key's length from a regular file of this user's in the key folder; never
// follows a link and never waits on a FIFO. A key file others may read is closed to them first.
TKeyFile ReadKeyFile(int FolderFd, TKey& Key) {
  const TDescriptor File(openat(FolderFd, KeyFileName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!File) {
    if (errno == ENOENT) return TKeyFile::Missing;
    // A link (refused by O_NOFOLLOW) or a socket in the key's place.
    if (errno == ELOOP || errno == ENXIO) return TKeyFile::NotOwn;
    return TKeyFile::Damaged;
  }
  struct stat St;
  if (fstat(File.Fd(), &St) != 0) return TKeyFile::Damaged;
  if (!S_ISREG(St.st_mode) || St.st_uid != geteuid()) return TKeyFile::NotOwn;
  if ((St.st_mode & 0077) != 0) fchmod(File.Fd(), 0600);
  size_t Got = 0;
  while (Got < Key.size()) {
    const ssize_t N = read(File.Fd(), Key.data() + Got, Key.size() - Got);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return TKeyFile::Damaged;
    Got += static_cast<size_t>(N);
  }
  unsigned char Extra;
  return read(File.Fd(), &Extra, 1) == 0 ? TKeyFile::Read : TKeyFile::Damaged;
}

// The key folder, made when missing and closed to others; throws naming the folder when it
// cannot be made or is not this user's own.
TDescriptor MakeKeyFolder(const std::string& Folder) {
  const std::string Parent = ExtractFilePath(Folder);
  if (!Parent.empty() && !ForceDirectories(Parent))
    throw Exception("Cannot create the folder " + Parent + ": " + SystemError());
  if (mkdir(Folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw Exception("Cannot create the folder " + Folder + ": " + SystemError());
  std::string Refusal;
  TDescriptor Dir = OpenKeyFolder(Folder, Refusal);
  if (!Dir) throw Exception(Refusal);
  // A folder made earlier by hand may be open to others; the key is for this user alone.
  struct stat St;
  if (fstat(Dir.Fd(), &St) == 0 && (St.st_mode & 0077) != 0) fchmod(Dir.Fd(), 0700);
  return Dir;
}

// A new key file, made so that no other user can ever read it; false when one appeared meanwhile.
bool CreateKeyFile(int FolderFd, const std::string& Path, TKey& Key) {
  const int Fd = openat(FolderFd, KeyFileName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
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
  const std::string Error = SystemError();
  close(Fd);
  if (!Ok) {
    unlinkat(FolderFd, KeyFileName, 0);
    throw Exception("Cannot write the key file " + Path + ": " + Error);
  }
  return true;
}

void ThrowUnusableKey(TKeyFile State, const std::string& Path) {
  if (State == TKeyFile::NotOwn)
    throw Exception("The key file " + Path + " is not a regular file of this user");
  throw Exception("The key file " + Path + " is damaged; remove it to make a new one");
}

void LoadOrCreateKey(TKey& Key) {
  const std::string Path = KeyFilePath();
  const TDescriptor Folder = MakeKeyFolder(PasswordKeyFolder());
  TKeyFile State = ReadKeyFile(Folder.Fd(), Key);
  if (State == TKeyFile::Read) return;
  if (State != TKeyFile::Missing) ThrowUnusableKey(State, Path);
  if (CreateKeyFile(Folder.Fd(), Path, Key)) return;
  State = ReadKeyFile(Folder.Fd(), Key);
  if (State == TKeyFile::Missing) throw Exception("The key file " + Path + " cannot be read");
  if (State != TKeyFile::Read) ThrowUnusableKey(State, Path);
}

// The user's key for opening a sealed value; false wherever sealing would have refused it.
bool ReadExistingKey(TKey& Key) {
  std::string Refusal;
  const TDescriptor Folder = OpenKeyFolder(PasswordKeyFolder(), Refusal);
  return Folder && ReadKeyFile(Folder.Fd(), Key) == TKeyFile::Read;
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
  if (!Sealed || Sealed->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return Stored;
  TKeyHolder Holder;
  if (!ReadExistingKey(Holder.Key)) return Stored;
  const size_t CipherLength = Sealed->size() - crypto_secretbox_NONCEBYTES;
  std::string Clear(CipherLength - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(Clear.data()),
                                 Sealed->data() + crypto_secretbox_NONCEBYTES, CipherLength, Sealed->data(),
                                 Holder.Key.data()) != 0)
    return Stored;
  return Clear;
}
