// The file system seam over POSIX calls.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/store/file_system.h"

namespace tresk::store {

// The base is initialised before path_, so the message is built while `path` still holds its text;
// only then is it moved.
SystemError::SystemError(int code, std::string path, const std::string& what)
    : std::runtime_error(what + " " + path + ": " + std::strerror(code)),
      code_(code),
      path_(std::move(path)) {}

// `reason` takes the place of the strerror text in the message, while the code stays available to
// the caller.
SystemError::SystemError(int code, std::string path, const std::string& what,
                         const std::string& reason)
    : std::runtime_error(what + " " + path + ": " + reason), code_(code), path_(std::move(path)) {}

namespace {

// Reads errno itself, so it has to come straight after the failed call, before another call can
// change it.
[[noreturn]] void fail(const std::string& path, const char* what) {
  throw SystemError(errno, path, what);
}

// Uses the code that open gives for a link under O_NOFOLLOW, so links and devices reach the caller
// as one kind of refusal.
[[noreturn]] void refuse(const std::string& path) {
  throw SystemError(ELOOP, path, "will not use",
                    "it is a link or a device, not a regular file; remove it and try again");
}

// Owns one descriptor and at most one mapping of it. Copying is ruled out because two destructors
// would close the same descriptor, which by then might belong to another file.
class PosixFile final : public File {
 public:
  PosixFile(int descriptor, std::string path) : descriptor_(descriptor), path_(std::move(path)) {}
  ~PosixFile() override {
    if (mapping_ != nullptr) ::munmap(mapping_, mapping_length_);
    ::close(descriptor_);
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  // pread may deliver less than asked, so the loop goes on until the buffer is full or the file
  // ends. A 4096-byte read at 8192 of a 10000-byte file gets 1808 bytes, then 0, and returns 1808:
  // a short count means the end of the file, not an error.
  std::size_t read_at(std::uint64_t offset, std::span<char> out) override {
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::pread(descriptor_, out.data() + done, out.size() - done,
                                static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        fail(path_, "cannot read");
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

  // A partial write goes on from where it stopped. When a later step fails, the bytes written
  // before it stay in the file.
  void write_at(std::uint64_t offset, std::span<const char> data) override {
    std::size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = ::pwrite(descriptor_, data.data() + done, data.size() - done,
                                 static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        fail(path_, "cannot write");
      }
      done += static_cast<std::size_t>(n);
    }
  }

  // fdatasync covers the data and the size needed to read it back, but not the file's name: a new
  // or renamed file needs sync_directory as well.
  void sync() override {
    if (::fdatasync(descriptor_) != 0) fail(path_, "cannot sync");
  }

  std::uint64_t size() override {
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0) fail(path_, "cannot examine");
    return static_cast<std::uint64_t>(status.st_size);
  }

  void resize(std::uint64_t size) override {
    if (::ftruncate(descriptor_, static_cast<off_t>(size)) != 0) fail(path_, "cannot resize");
  }

  // Does not wait: false means that another open file description holds a conflicting lock. The
  // lock belongs to this open of the file, not to the process, so a second open in the same
  // process conflicts too.
  bool try_lock(std::uint64_t offset, std::uint64_t length, LockKind kind) override {
    struct flock lock {};
    lock.l_type = kind == LockKind::Shared ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = static_cast<off_t>(length);
    while (::fcntl(descriptor_, F_OFD_SETLK, &lock) != 0) {
      if (errno == EINTR) continue;
      // Either code may report a conflict; any other error is a real failure and throws.
      if (errno == EAGAIN || errno == EACCES) return false;
      fail(path_, "cannot lock");
    }
    return true;
  }

  void unlock(std::uint64_t offset, std::uint64_t length) override {
    struct flock lock {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = static_cast<off_t>(length);
    while (::fcntl(descriptor_, F_OFD_SETLK, &lock) != 0) {
      if (errno != EINTR) fail(path_, "cannot unlock");
    }
  }

  // The first call fixes the mapping and its length. Later calls get the same address, whatever
  // length they pass, and it is valid only while this object lives.
  char* map_shared(std::size_t length) override {
    if (mapping_ != nullptr) return static_cast<char*>(mapping_);
    // Touching a mapped page that lies wholly beyond the end of the file raises SIGBUS, so the
    // file is grown first; the added bytes read as zero.
    if (size() < length) resize(length);
    void* address = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor_, 0);
    if (address == MAP_FAILED) fail(path_, "cannot map");
    mapping_ = address;
    mapping_length_ = length;
    return static_cast<char*>(mapping_);
  }

 private:
  int descriptor_;
  std::string path_;
  void* mapping_ = nullptr;
  std::size_t mapping_length_ = 0;
};

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override {
    int flags = O_CLOEXEC;
    switch (mode) {
      case OpenMode::Existing:
        flags |= O_RDWR;
        break;
      case OpenMode::Create:
        flags |= O_RDWR | O_CREAT;
        break;
      case OpenMode::ReadOnly:
        flags |= O_RDONLY;
        break;
    }
    // A link or a device planted in a shared directory is never followed: only a regular file
    // is used (a fifo opens without waiting, so that it can be refused).
    flags |= O_NOFOLLOW | O_NONBLOCK;
    // New files honour the umask, so that a group can share a ledger directory.
    const int descriptor = ::open(path.c_str(), flags, 0666);
    if (descriptor < 0) {
      // Only a missing file gives nullptr, and only when it was not to be created; every other
      // failure throws.
      if (errno == ENOENT && mode != OpenMode::Create) return nullptr;
      if (errno == ELOOP) refuse(path);
      fail(path, "cannot open");
    }
    struct stat status {};
    // The check is made on the open descriptor, so it concerns the very file that will be used,
    // even if the path is changed meanwhile.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
      ::close(descriptor);
      refuse(path);
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<PosixFile>(descriptor, path);
  }

  // Anything at the path but a directory counts: a link is there, and opening it is refused.
  bool exists(const std::string& path) override {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
  }

  // A file that is already gone counts as removed, so a removal can be repeated.
  void remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) fail(path, "cannot remove");
  }

  // An existing file at `to` is replaced in one step: others see the old file or the new one,
  // never none.
  void rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) fail(from, "cannot rename");
  }

  void sync_directory(const std::string& directory) override {
    const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) fail(directory, "cannot open directory");
    const int result = ::fsync(descriptor);
    // close may change errno, so the result of fsync is kept before it.
    const int error = errno;
    ::close(descriptor);
    if (result != 0) throw SystemError(error, directory, "cannot sync directory");
  }

  // A directory that is there already must be one, and not a link to one.
  void make_directory(const std::string& path) override {
    // Creating first and examining afterwards lets two stations start at once: the one that comes
    // second gets EEXIST and accepts the directory.
    if (::mkdir(path.c_str(), 0777) == 0) return;
    if (errno != EEXIST) fail(path, "cannot create directory");
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) fail(path, "cannot examine");
    if (!S_ISDIR(status.st_mode)) {
      throw SystemError(ENOTDIR, path, "will not use",
                        "it is a link or another file, not a directory of its own");
    }
  }

  std::vector<std::string> list_directory(const std::string& directory) override {
    std::vector<std::string> names;
    DIR* stream = ::opendir(directory.c_str());
    if (stream == nullptr) fail(directory, "cannot list directory");
    while (const dirent* entry = ::readdir(stream)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat status {};
      const std::string path = directory + "/" + name;
      // An entry that vanishes between readdir and lstat is left out, as are links, directories
      // and devices.
      if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) names.push_back(name);
    }
    ::closedir(stream);
    return names;
  }

  std::string boot_id() override {
    std::string id;
    if (std::unique_ptr<File> file = open("/proc/sys/kernel/random/boot_id", OpenMode::ReadOnly)) {
      id.resize(64);
      // Files under /proc report a size of 0, so the string is cut to what was read instead. It
      // stays empty when the file is missing.
      id.resize(file->read_at(0, id));
    }
    return id;
  }
};

}  // namespace

FileSystem& system_file_system() {
  static PosixFileSystem file_system;
  return file_system;
}

}  // namespace tresk::store
