#include "app/docfile.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/graphobject.h"
#include "model/pathobject.h"
#include "model/records.h"
#include "platform/bytes.h"

namespace {

DocWriteFaults g_faults;
int g_writeCount = 0;

constexpr std::size_t kWriteChunk = 1 << 20;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file a save replaces: a symbolic link is followed to its final target.
std::string ResolveTarget(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real) {
      std::string r = real;
      std::free(real);
      return r;
    }
    // A dangling link: write where it points.
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
    if (n > 0) {
      std::string link(buf, std::size_t(n));
      if (link[0] != '/') link = FolderOf(path) + "/" + link;
      return link;
    }
  }
  return path;
}

bool WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) return false;
    p += w;
    n -= std::size_t(w);
  }
  return true;
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr char kWriteProtected[] = "the file is write-protected";
constexpr char kFolderProtected[] = "its folder cannot be written";
constexpr std::size_t kTempSuffix = 6;  // the XXXXXX of mkostemp

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

DocFileStamp StampOf(const struct stat& st) {
  DocFileStamp s;
  s.exists = true;
  s.device = std::uint64_t(st.st_dev);
  s.inode = std::uint64_t(st.st_ino);
  s.size = std::uint64_t(st.st_size);
  s.seconds = std::int64_t(st.st_mtim.tv_sec);
  s.nanoseconds = std::int64_t(st.st_mtim.tv_nsec);
  s.changeSeconds = std::int64_t(st.st_ctim.tv_sec);
  s.changeNanoseconds = std::int64_t(st.st_ctim.tv_nsec);
  return s;
}

// The digest of the first size bytes of an open file: two lanes over its 8-byte
// words, the length at the end. Read in pieces of whole words, bounded by size;
// a file that ends early gives an unknown digest.
DocDigest DigestOf(int fd, std::uint64_t size) {
  constexpr std::uint64_t kMulA = 0x9E3779B97F4A7C15ull, kMulB = 0xC2B2AE3D27D4EB4Full;
  DocDigest d;
  d.a = 0x243F6A8885A308D3ull;
  d.b = 0x13198A2E03707344ull;
  std::vector<std::uint8_t> buf(std::size_t(1) << 16);
  std::uint64_t done = 0;
  while (done < size) {
    const std::size_t want = std::size_t(std::min<std::uint64_t>(buf.size(), size - done));
    const ssize_t n = ::pread(fd, buf.data(), want, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    // Less than asked of a file: it is shorter than it was.
    if (n <= 0 || std::size_t(n) < want) return {};
    const std::size_t used = want;
    for (std::size_t i = 0; i < used; i += 8) {
      std::uint64_t w = 0;
      for (std::size_t k = 0; k < 8 && i + k < used; ++k) w |= std::uint64_t(buf[i + k]) << (8 * k);
      d.a = (d.a ^ w) * kMulA;
      d.a ^= d.a >> 29;
      d.b = ((d.b + w) ^ (d.b >> 31)) * kMulB;
    }
    done += used;
  }
  d.a = (d.a ^ size) * kMulB;
  d.b = (d.b ^ (size << 1)) * kMulA;
  d.known = true;
  return d;
}

// Copies out of a mapped file. A page the file no longer holds (cut short
// since it was mapped) faults: the copy of this thread that touched it gives
// false; any other fault goes to the handler there was before.
thread_local sigjmp_buf* t_mappedCopy = nullptr;
struct sigaction g_priorBusHandler;

void OnBusFault(int sig, siginfo_t* info, void* context) {
  if (sigjmp_buf* jump = t_mappedCopy) {
    t_mappedCopy = nullptr;
    siglongjmp(*jump, 1);
  }
  const struct sigaction& prior = g_priorBusHandler;
  if ((prior.sa_flags & SA_SIGINFO) && prior.sa_sigaction) {
    prior.sa_sigaction(sig, info, context);
  } else if (!(prior.sa_flags & SA_SIGINFO) && prior.sa_handler != SIG_DFL && prior.sa_handler != SIG_IGN) {
    prior.sa_handler(sig);
  } else {
    // The fault comes again on return, to the default action.
    std::signal(SIGBUS, SIG_DFL);
  }
}

void HandleBusFaults() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusFault;
    // Not blocked while handled: the jump out leaves the mask as it is.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &g_priorBusHandler);
  });
}

// Nothing but the copy runs between the mark and a jump back to it.
[[gnu::noinline]] bool CopyMapped(void* dest, const std::uint8_t* from, std::size_t n) {
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) return false;
  t_mappedCopy = &jump;
  std::memcpy(dest, from, n);
  t_mappedCopy = nullptr;
  return true;
}

}  // namespace

DocWriteFaults& TestDocWriteFaults() { return g_faults; }

// ---------------------------------------------------------------------------

CDocReadFile::~CDocReadFile() { Close(); }

bool CDocReadFile::Open(const std::string& path) {
  Close();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  pos_ = 0;
  size_ = std::uint64_t(st.st_size);
  if (size_ > 0 && size_ <= SIZE_MAX) {
    HandleBusFaults();
    void* m = ::mmap(nullptr, std::size_t(size_), PROT_READ, MAP_PRIVATE, fd, 0);
    if (m != MAP_FAILED) map_ = static_cast<const std::uint8_t*>(m);
  }
  return true;
}

DocDigest CDocReadFile::Digest() const { return fd_ >= 0 ? DigestOf(fd_, size_) : DocDigest{}; }

void CDocReadFile::Close() {
  if (map_) ::munmap(const_cast<std::uint8_t*>(map_), std::size_t(size_));
  map_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  pos_ = size_ = 0;
}

bool CDocReadFile::Seek(std::uint64_t position) {
  if (fd_ < 0 || position > size_) return false;
  pos_ = position;
  return true;
}

std::size_t CDocReadFile::Read(void* buffer, std::size_t n) {
  if (fd_ < 0 || n == 0) return 0;
  if (n > Remaining()) n = std::size_t(Remaining());
  auto* p = static_cast<std::uint8_t*>(buffer);
  if (map_) {
    if (!CopyMapped(p, map_ + pos_, n)) return 0;
    pos_ += n;
    return n;
  }
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd_, p + done, n - done, off_t(pos_ + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += std::size_t(r);
  }
  pos_ += done;
  return done;
}

bool CDocReadFile::ReadU32(std::uint32_t& v) {
  std::uint8_t b[4];
  if (!ReadExact(b, 4)) return false;
  v = plat::GetU32(b);
  return true;
}

// ---------------------------------------------------------------------------

CDocWriteFile::~CDocWriteFile() { Abort(); }

bool CDocWriteFile::Create(const std::string& target) {
  Abort();
  failed_ = cancelled_ = false;
  reason_.clear();
  written_ = {};
  writtenDigest_ = {};
  pos_ = length_ = bufferStart_ = 0;
  buffer_.clear();
  g_writeCount = 0;
  auto refuse = [&](std::string reason) {
    reason_ = std::move(reason);
    return false;
  };
  if (target.empty()) return refuse("no file name");
  if (g_faults.create) return refuse(std::strerror(EIO));
  target_ = ResolveTarget(target);
  // The file is replaced only where it could be written in place.
  struct stat st;
  if (::stat(target_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return refuse("it is not a regular file");
    if ((st.st_mode & 0222) == 0) return refuse(kWriteProtected);
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
      return refuse(errno == EACCES || errno == EPERM ? kWriteProtected : std::strerror(errno));
  } else if (errno != ENOENT) {
    return refuse(std::strerror(errno));
  }
  const std::string folder = FolderOf(target_);
  if (::stat(folder.c_str(), &st) != 0) return refuse(errno == ENOENT ? "its folder does not exist" : std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return refuse("its folder is not a folder");
  if ((st.st_mode & 0222) == 0) return refuse(kFolderProtected);
  const std::string pattern = folder + "/." + NameOf(target_) + ".XXXXXX";
  // A cleaner may take the new file away before it is locked: then again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) return refuse(errno == EACCES || errno == EPERM ? kFolderProtected : std::strerror(errno));
    int locked;
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    struct stat mine, named;
    if (locked != 0 || (::fstat(fd, &mine) == 0 && ::lstat(buf.data(), &named) == 0 && SameFile(mine, named))) {
      fd_ = fd;
      temp_ = buf.data();
      return true;
    }
    ::close(fd);
  }
  return refuse(std::strerror(EAGAIN));
}

bool CDocWriteFile::Write(const void* data, std::size_t n) {
  if (fd_ < 0 || failed_) return false;
  ++g_writeCount;
  if (g_faults.writeNumber != 0 && g_writeCount == g_faults.writeNumber) {
    failed_ = true;
    reason_ = std::strerror(EIO);
    return false;
  }
  const auto* p = static_cast<const std::uint8_t*>(data);
  // Writes continue the buffer; a write elsewhere (after a seek) flushes it first.
  if (pos_ != bufferStart_ + buffer_.size()) {
    if (!Flush()) return false;
    bufferStart_ = pos_;
  }
  // A large write goes to the file as it is.
  if (n >= kWriteChunk) {
    if (!Flush()) return false;
    if (::lseek(fd_, off_t(pos_), SEEK_SET) < 0 || !WriteAll(fd_, p, n)) {
      failed_ = true;
      reason_ = std::strerror(errno);
      return false;
    }
    pos_ += n;
    bufferStart_ = pos_;
    if (pos_ > length_) length_ = pos_;
    return true;
  }
  buffer_.insert(buffer_.end(), p, p + n);
  pos_ += n;
  if (pos_ > length_) length_ = pos_;
  if (buffer_.size() >= kWriteChunk) return Flush();
  return true;
}

bool CDocWriteFile::Flush() {
  if (failed_) return false;
  if (buffer_.empty()) return true;
  if (::lseek(fd_, off_t(bufferStart_), SEEK_SET) < 0 || !WriteAll(fd_, buffer_.data(), buffer_.size())) {
    failed_ = true;
    reason_ = std::strerror(errno);
    return false;
  }
  bufferStart_ += buffer_.size();
  buffer_.clear();
  return true;
}

bool CDocWriteFile::Seek(std::uint64_t position) {
  if (fd_ < 0 || failed_) return false;
  pos_ = position;
  return true;
}

bool CDocWriteFile::Commit(const std::function<bool()>& mayReplace) {
  if (fd_ < 0 || failed_ || !Flush()) {
    Abort();
    return false;
  }
  // The new file takes the mode, owner and group of the one it replaces (the
  // owner only where we may, the mode last: a change of owner clears its
  // special bits), else the usual mode.
  struct stat st;
  mode_t mode;
  if (::stat(target_.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
    if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd_, st.st_uid, st.st_gid) != 0)
      (void)!::fchown(fd_, uid_t(-1), st.st_gid);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = ::fchmod(fd_, mode) == 0;
  ok = ok && !g_faults.sync && ::fsync(fd_) == 0;
  if (!ok) reason_ = std::strerror(g_faults.sync ? EIO : errno);
  if (ok) writtenDigest_ = DigestOf(fd_, length_);
  if (ok && g_faults.beforeReplace) g_faults.beforeReplace();
  if (ok && mayReplace && !mayReplace()) {
    ok = false;
    cancelled_ = true;
  }
  // Renamed while still open and locked: its name stays ours up to the rename.
  if (ok && (g_faults.rename || ::rename(temp_.c_str(), target_.c_str()) != 0)) {
    ok = false;
    reason_ = std::strerror(g_faults.rename ? EIO : errno);
  }
  if (!ok) {
    ::unlink(temp_.c_str());
    ::close(fd_);
    fd_ = -1;
    temp_.clear();
    failed_ = true;
    return false;
  }
  temp_.clear();
  if (::fstat(fd_, &st) == 0) written_ = StampOf(st);
  ::close(fd_);
  fd_ = -1;
  // The rename itself reaches the disk with its folder.
  const int dir = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

void CDocWriteFile::Abort() {
  // The name goes before the lock.
  if (!temp_.empty()) ::unlink(temp_.c_str());
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  temp_.clear();
  buffer_.clear();
}

DocFileStamp DocFileStamp::Of(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
  return StampOf(st);
}

bool DocFileStamp::OnlyChangeTimeMoved(const DocFileStamp& o) const {
  DocFileStamp moved = *this;
  moved.changeSeconds = o.changeSeconds;
  moved.changeNanoseconds = o.changeNanoseconds;
  return exists && o.exists && moved == o && *this != o;
}

DocDigest DocDigest::Of(const std::string& path) {
  CDocReadFile file;
  return file.Open(path) ? file.Digest() : DocDigest{};
}

int RemoveStaleDocTemporaries(const std::string& design) {
  if (design.empty()) return 0;
  const std::string target = ResolveTarget(design);
  const std::string prefix = "." + NameOf(target) + ".";
  DIR* dir = ::opendir(FolderOf(target).c_str());
  if (!dir) return 0;
  const int dfd = ::dirfd(dir);
  int removed = 0;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name.size() != prefix.size() + kTempSuffix || name.substr(0, prefix.size()) != prefix) continue;
    bool ours = true;
    for (char c : name.substr(prefix.size()))
      ours = ours && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
    if (!ours) continue;
    const int fd = ::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // A writer holds its file's lock until the file has its final name.
    struct stat st;
    bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                 ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (stale && st.st_size > 0) {
      char head[sizeof kDocMagic];
      stale = ::pread(fd, head, sizeof head, 0) == ssize_t(sizeof head) && std::memcmp(head, kDocMagic, sizeof head) == 0;
    }
    struct stat now;
    if (stale && ::fstatat(dfd, e->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, st) &&
        ::unlinkat(dfd, e->d_name, 0) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

// ---------------------------------------------------------------------------

bool ReadDocHeader(CDocReadFile& file, std::uint8_t header[16], std::uint32_t directory[8]) {
  std::uint8_t dir[kDocDirSize];
  if (!file.Seek(0) || !file.ReadExact(header, kDocHeaderSize) || !file.ReadExact(dir, sizeof dir)) return false;
  for (std::uint32_t i = 0; i < kDocDirEntries; ++i) directory[i] = plat::GetU32(dir + 4 * i);
  return true;
}

bool DocDirectoryFits(const std::uint32_t directory[8], std::uint64_t fileSize) {
  for (std::uint32_t i = 1; i < kDocDirEntries; ++i) {
    const std::uint32_t e = directory[i];
    if (e != 0 && (e < kDocDataStart || e >= fileSize)) return false;
  }
  return true;
}

bool ReadDocText(CDocReadFile& file, std::string& text) {
  text.clear();
  std::uint32_t length = 0;
  if (!file.ReadU32(length)) return false;
  if (length == 0) return true;
  if (length > file.Remaining()) return false;
  text.resize(length);
  if (!file.ReadExact(text.data(), length)) return false;
  // The text ends at its first zero; one is always there.
  text.resize(std::strlen(text.c_str()));
  return true;
}

bool ReadDocObjectBlock(CDocReadFile& file, DocBytes& block) {
  const std::uint64_t start = file.GetPosition();
  std::uint8_t head[SEG_BLOCK_HEAD];
  if (!file.ReadExact(head, sizeof head) || head[0] != SEG_BLOCK_VERSION) return false;
  const std::uint32_t n = plat::GetU32(head + 1);
  if (n < SEG_BLOCK_EMPTY || n > file.GetLength() - start) return false;
  block.data.reset(new std::uint8_t[n]);
  block.size = n;
  std::memcpy(block.data.get(), head, sizeof head);
  return file.ReadExact(block.data.get() + sizeof head, n - sizeof head);
}

int ReadDocObjects(CDocReadFile& file, CSegArray& objects) {
  constexpr std::size_t kPad = SEG_BLOCK_HEAD;  // room for a block head before a record
  constexpr std::size_t kWindow = std::size_t(256) << 10;
  const std::uint64_t start = file.GetPosition();
  std::uint8_t head[SEG_BLOCK_HEAD];
  if (!file.ReadExact(head, sizeof head) || head[0] != SEG_BLOCK_VERSION) return kDocBadHeader;
  const std::uint32_t n = plat::GetU32(head + 1);
  if (n < SEG_BLOCK_EMPTY || n > file.GetLength() - start) return kDocBadHeader;
  const std::uint64_t end = start + n;  // the end byte is at end - 1
  // The records are read one by one as one read: the first damaged block
  // found, at any depth, is the one reported and ends it.
  CBlockReadScope report;

  // The window: only bytes read from the file are looked at, so it is not cleared.
  std::size_t bufSize = kPad + kWindow;
  auto buf = std::make_unique_for_overwrite<std::uint8_t[]>(bufSize);
  std::uint64_t winOff = start + SEG_BLOCK_HEAD;  // file offset of buf[kPad]
  std::size_t winLen = 0;
  // A mapped file is read as it is needed; through reads, the window reads ahead.
  const std::size_t ahead = file.Mapped() ? 0 : kWindow;
  // Makes [at, at + need) of the file readable in the window.
  auto ensure = [&](std::uint64_t at, std::size_t need) {
    if (at >= winOff && at + need <= winOff + winLen) return true;
    // What the window holds from `at` on (nothing once reads went past it).
    const std::size_t keep = at >= winOff && at < winOff + winLen ? std::size_t(winOff + winLen - at) : 0;
    if (keep) std::memmove(buf.get() + kPad, buf.get() + kPad + (at - winOff), keep);
    winOff = at;
    winLen = keep;
    if (bufSize < kPad + need) {
      auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(kPad + need);
      std::memcpy(larger.get() + kPad, buf.get() + kPad, keep);
      buf = std::move(larger);
      bufSize = kPad + need;
    }
    const std::uint64_t want =
        std::min<std::uint64_t>(std::max(need - keep, std::min(ahead, bufSize - kPad - keep)), end - (at + keep));
    if (!file.Seek(at + keep) || !file.ReadExact(buf.get() + kPad + keep, std::size_t(want))) return false;
    winLen += std::size_t(want);
    return at + need <= winOff + winLen;
  };
  // One record as a block of its own, so the list reads (and reports) it.
  auto readOne = [&](std::uint64_t at, std::uint32_t length) {
    std::uint8_t* record = buf.get() + kPad + (at - winOff);
    std::uint8_t* block = record - SEG_BLOCK_HEAD;
    const std::uint8_t after = record[length];
    block[0] = SEG_BLOCK_VERSION;
    plat::PutU32(block + 1, length + SEG_BLOCK_EMPTY);
    record[length] = SEG_BLOCK_END;
    const std::size_t read = CSegArray::AppendFromBuffer(block, length + SEG_BLOCK_EMPTY, objects);
    record[length] = after;
    return read == 1 && !CBlockReadScope::Faulted();
  };

  // Paths read as the factory reads them, from a record of some length on.
  const bool readsPaths = GetRecordReader(REC_PATH) == &CPathObject::ReadRecord;
  const std::uint32_t kPathDirect = file.Mapped() ? 69 : std::uint32_t(kWindow);
  std::uint64_t at = start + SEG_BLOCK_HEAD;
  while (at < end) {
    if (!ensure(at, 1)) return kDocBadHeader;
    if (buf[kPad + (at - winOff)] == SEG_BLOCK_END) return at == end - 1 ? 0 : 1;
    std::uint32_t length = 0;
    if (at + 5 <= end - 1) {
      if (!ensure(at, 5)) return kDocBadHeader;
      length = plat::GetU32(buf.get() + kPad + (at - winOff) + 1);
    }
    if (length < 5 || length > end - 1 - at) {
      // A length that leaves the block: the list sees the bare head and reports it.
      const std::size_t have = std::size_t(std::min<std::uint64_t>(5, end - at));
      if (!ensure(at, have)) return kDocBadHeader;
      std::uint8_t bare[SEG_BLOCK_EMPTY + 5] = {SEG_BLOCK_VERSION};
      plat::PutU32(bare + 1, std::uint32_t(have + SEG_BLOCK_EMPTY));
      std::memcpy(bare + SEG_BLOCK_HEAD, buf.get() + kPad + (at - winOff), have);
      bare[SEG_BLOCK_HEAD + have] = SEG_BLOCK_END;
      CSegArray::UnpackFromBuffer(bare, have + SEG_BLOCK_EMPTY);
      return 1;
    }
    if (readsPaths && length >= kPathDirect && buf[kPad + (at - winOff)] == REC_PATH) {
      // A path's points go from the file straight into its block. As the
      // list reads a record: its last byte ends it, and one that does not
      // read is reported.
      const std::uint64_t record = at;
      auto part = [&](std::size_t from, void* dest, std::size_t bytes) {
        return file.Seek(record + from) && file.ReadExact(dest, bytes);
      };
      std::uint8_t last = 0;
      std::unique_ptr<CPathObject> path;
      if (part(length - 1, &last, 1) && last == REC_END_BYTE) path = CPathObject::LoadFromParts(length, part);
      if (!path) {
        ReportBadSegArray();
        return 1;
      }
      objects.Add(std::move(path));
      at += length;
      continue;
    }
    if (!ensure(at, std::size_t(length) + 1)) return kDocBadHeader;
    if (!readOne(at, length)) return 1;
    at += length;
  }
  return 1;
}

int WriteDocObjectBlock(CDocWriteFile& file, const CSegArray& objects) {
  const std::uint64_t start = file.GetPosition();
  std::uint64_t n = SEG_BLOCK_HEAD;
  bool any = false;
  for (CGraphObject* o : objects.Objects()) {
    if (!o) continue;
    plat::HGLOBAL h = 0;
    const std::uint32_t length = o->WriteRecord(&h);
    if (!h) continue;
    bool ok = true;
    if (length > 0 && length <= plat::GlobalSize(h)) {
      if (!any) {
        const std::uint8_t head[SEG_BLOCK_HEAD] = {SEG_BLOCK_VERSION, 0, 0, 0, 0};
        ok = file.Write(head, sizeof head);
        any = true;
      }
      plat::GlobalLockGuard lock(h);
      ok = ok && lock.bytes() && file.Write(lock.bytes(), length);
      n += length;
    }
    plat::GlobalFree(h);
    if (!ok || n >= 0xFFFFFFF0u) return 0;
  }
  if (!any) return 0;
  const std::uint8_t end = SEG_BLOCK_END;
  std::uint8_t length[4];
  plat::PutU32(length, std::uint32_t(n + 1));
  if (!file.Write(&end, 1)) return 0;
  const std::uint64_t after = file.GetPosition();
  return file.Seek(start + 1) && file.Write(length, 4) && file.Seek(after) ? 1 : 0;
}

// ---------------------------------------------------------------------------

CDocStream::~CDocStream() = default;

int CDocStream::Open() {
  if (!m_file.Open(m_path)) return kDocCannotOpen;
  if (int code = CheckHeader()) return code;
  if (int code = CheckVersion()) return code;
  return kDocReadOk;
}

int CDocStream::Run(plat::HGLOBAL* result, const char* path) {
  if (path) SetPath(path);
  if (result) *result = 0;
  int code = Open();
  if (code != 0) return code;
  const plat::HGLOBAL data = ReadData();
  plat::HGLOBAL out = 0;
  code = Convert(&out, data);
  if (data) plat::GlobalFree(data);
  if (result) *result = out;
  else if (out) plat::GlobalFree(out);
  return code < 1 ? 0 : code;
}

int CDocStream::Convert(plat::HGLOBAL*, plat::HGLOBAL) {
  m_file.Close();
  return kDocBadConversion;
}

// ---------------------------------------------------------------------------

CDocHeaderReader::~CDocHeaderReader() { FreeBlocks(); }

void CDocHeaderReader::FreeBlocks() {
  if (m_objectBlock) plat::GlobalFree(m_objectBlock);
  if (m_textBlock) plat::GlobalFree(m_textBlock);
  m_objectBlock = m_textBlock = 0;
}

int CDocHeaderReader::CheckHeader() {
  if (!ReadDocHeader(m_file, m_header, m_directory) || std::memcmp(m_header, kDocMagic, 5) != 0 ||
      !DocDirectoryFits(m_directory, m_file.GetLength())) {
    m_file.Close();
    return kDocBadHeader;
  }
  return kDocReadOk;
}

int CDocHeaderReader::CheckVersion() {
  const float version = std::bit_cast<float>(plat::GetU32(m_header + 12));
  if (!(version >= 6.0f && version <= 6.5f)) {
    m_file.Close();
    return kDocBadVersion;
  }
  return kDocReadOk;
}

int CDocHeaderReader::ReadPageRecord() {
  if (!m_file.IsOpen() || m_directory[kPageEntry] == 0 || !m_file.Seek(m_directory[kPageEntry]) ||
      !m_file.ReadExact(m_pageRecord, sizeof m_pageRecord))
    return kDocBadHeader;
  return kDocReadOk;
}

int CDocHeaderReader::Read(const char* path) {
  if (path) SetPath(path);
  FreeBlocks();
  if (int code = Open()) return code;
  int code = kDocReadOk;
  if (const std::uint32_t at = m_directory[kTextEntry]) {
    std::string text;
    if (!m_file.Seek(at) || !ReadDocText(m_file, text)) {
      code = kDocBadHeader;
    } else if (!text.empty()) {
      m_textBlock = plat::GlobalAlloc(plat::GHND, text.size() + 1);
      if (m_textBlock) std::memcpy(plat::GlobalLockGuard(m_textBlock).bytes(), text.data(), text.size());
    }
  }
  if (const std::uint32_t at = m_directory[kObjectEntry]; at && code == kDocReadOk) {
    DocBytes block;
    if (!m_file.Seek(at) || !ReadDocObjectBlock(m_file, block)) {
      code = kDocBadHeader;
    } else {
      m_objectBlock = plat::GlobalAlloc(plat::GHND, block.size + SEG_BLOCK_EXTRA);
      if (m_objectBlock) {
        plat::GlobalLockGuard lock(m_objectBlock);
        std::memcpy(lock.bytes(), block.data.get(), block.size);
        lock.bytes()[block.size] = 255;
      }
    }
  }
  m_file.Close();
  if (code != kDocReadOk) FreeBlocks();
  return code;
}
