#include "output/portfile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "framework/dialog.h"
#include "framework/app.h"
#include "framework/wnd.h"
#include "model/helpers.h"
#include "platform/paths.h"
#include "platform/port.h"

namespace {

// Longest wait of one method-2 write; the device gets 1 ms per byte plus 1 ms.
constexpr int kMaxWriteWaitMs = 200;
// One wait of a method-3 write before the next pump.
constexpr int kWaitSliceMs = 50;
// Messages are pumped at most this often while writing.
constexpr std::int64_t kPumpSliceNs = 20'000'000;
// Most messages taken in one pump, so a window that reposts cannot hold the write.
constexpr int kMaxPumpedMessages = 64;
// A port that gathers writes once this much is gathered.
constexpr std::size_t kBlock = 64 * 1024;
// Gathered writes between clock reads: each takes well under a microsecond.
constexpr int kWritesPerClock = 64;

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string Cut(const char* text, std::size_t max) {
  if (!text) return {};
  return std::string(text, strnlen(text, max));
}

}  // namespace

int GetPortCode(const char* name) { return plat::GetPortCode(name); }

CPortFile::CPortFile() : m_Settings(GetProgramFolder() + "Port.INI") { LoadPortInfo(); }

CPortFile::~CPortFile() { Close(); }

void CPortFile::SetPortName(const char* name) {
  m_szPortName = Cut(name, kMaxName);
  LoadPortInfo();
}

void CPortFile::LoadPortInfo() { Load(plat::ResolvePath(m_Settings.GetPath()), kMaxFilePath); }

bool CPortFile::SavePortInfo() const { return Save(plat::ResolvePath(m_Settings.GetPath())); }

void CPortFile::CopySettings(const CPortFile& other) {
  TranSpeed = other.TranSpeed;
  OECheck = other.OECheck;
  DataWidth = other.DataWidth;
  StopBits = other.StopBits;
  RTSCTS = other.RTSCTS;
  DTRDSR = other.DTRDSR;
  XONXOFF = other.XONXOFF;
}

int CPortFile::GetPortCode() const { return plat::GetPortCode(m_szPortName.c_str()); }

int CPortFile::Open(std::int32_t method, std::uint32_t* stopFlag) {
  m_pStopFlag = stopFlag;
  if (m_pStopFlag) *m_pStopFlag = 0;
  m_nPortCode = GetPortCode();
  m_nOutMethod = m_nPortCode < 1 ? kMethodByte : method;
  if (!OpenHandle()) return 0;
  // Only a port asked for one byte per write takes each byte as it comes.
  Gather(m_bRegularFile || !(m_nOutMethod == kMethodByte && m_nPortCode >= 1));
  return 1;
}

bool CPortFile::OpenComPort() {
  m_nPortCode = GetPortCode();
  m_nOutMethod = kMethodBlock;
  return OpenHandle();
}

void CPortFile::Fail() {
  const int err = errno;
  if (m_bFailed) return;
  m_bFailed = true;
  m_nError = err ? err : EIO;
}

std::string CPortFile::FailureText() const {
  const bool device = GetPortCode() > 0;
  std::string name = device ? m_szPortName : m_sOpenPath;
  if (name.empty()) name = m_szPortName;
  std::string text = "文件:[" + name + "]写入失败!\n";
  // A port names the device it stands for.
  if (device) text += (m_sOpenPath.empty() ? std::string("?") : m_sOpenPath) + ": ";
  return text + std::strerror(m_nError ? m_nError : EIO);
}

void CPortFile::CloseHandle() {
  if (m_fd < 0) return;
  Flush();
  // A handler the flush ran may have closed the port.
  if (m_fd < 0) return;
  // A stopped transfer leaves nothing queued for the line.
  if (Stopped() && !m_bRegularFile) plat::DiscardPortOutput(m_fd);
  // A file whose last blocks the system could not keep fails at its close.
  if (::close(m_fd) != 0 && m_bRegularFile && errno != EINTR) Fail();
  m_fd = -1;
  m_nPending = 0;
}

void CPortFile::BeginOpen() {
  CloseHandle();
  ++m_nOpens;
  m_bGather = false;
  m_bPumped = false;
  m_bFailed = false;
  m_nError = 0;
  m_bCancelled = false;
  m_sOpenPath.clear();
}

void CPortFile::Gather(bool on) {
  m_bGather = on;
  if (on && m_sBlock.size() < kBlock + 512) m_sBlock.resize(kBlock + 512);
}

bool CPortFile::OpenHandle() {
  if (m_nPortCode <= 0) return OpenOutputFile();
  BeginOpen();
  m_sOpenPath = plat::MapPortDevice(m_nPortCode, plat::ResolvePath(m_Settings.GetPath()));
  m_fd = plat::OpenPortDevice(m_sOpenPath, m_nPortCode, GetSerialSettings());
  if (m_fd < 0) return false;
  m_bRegularFile = plat::IsRegularFile(m_fd);
  Gather(m_bRegularFile);
  return true;
}

bool CPortFile::OpenOutputFile() {
  BeginOpen();
  std::string path;
  if (GetPortCode() == 0) {
    fw::CFileDialog dlg(fw::FALSE, "PLT", "*.PLT",
                        fw::OFN_OVERWRITEPROMPT | fw::OFN_PATHMUSTEXIST | fw::OFN_HIDEREADONLY,
                        "*.PLT|*.PLT||", fw::AfxGetMainWnd());
    dlg.m_initialDir = FilePath;
    if (dlg.DoModal() != plat::IDOK) {
      m_bCancelled = true;
      return false;
    }
    path = dlg.GetPathName();
    if (KeepFileFolder(path, kMaxFilePath)) SavePortInfo();
  } else {
    path = m_szPortName;
  }
  m_sOpenPath = path;
  m_fd = plat::OpenPortPath(plat::ResolvePath(path), true, false);
  m_bRegularFile = plat::IsRegularFile(m_fd);
  Gather(m_bRegularFile);
  return m_fd >= 0;
}

long CPortFile::WriteSome(const char* data, std::size_t size, int waitMs) {
  return plat::WritePort(m_fd, data, size, waitMs);
}

bool CPortFile::PumpDue() {
  // Posted messages (a stop button) are taken at once, the host's input and
  // other programs' messages once a slice.
  const std::int64_t t = NowNs();
  if (m_bPumped && t - m_nLastPumpNs < kPumpSliceNs && fw::PostedMessageCount() == 0) return false;
  m_bPumped = true;
  m_nLastPumpNs = t;
  return true;
}

void CPortFile::Pump() {
  if (PumpDue()) PumpNow();
}

void CPortFile::PumpNow() {
  // A handler, or another program, that looks at the file sees what was taken.
  if (m_bRegularFile) Flush();
  // Without this the windows would neither draw nor hear a stop button until the job ended.
  fw::LetHostTakeInput();
  // Dispatched, so a stop button of the caller's window is heard.
  for (int i = 0; i < kMaxPumpedMessages && !Stopped(); ++i)
    if (!fw::PumpMessage()) break;
  // A device's block goes out once the windows were served: its wait pumps again.
  if (!m_bRegularFile && !Stopped()) Flush();
}

bool CPortFile::Flush() {
  if (m_bFailed) return false;
  if (m_fd >= 0 && !m_bRegularFile) return FlushDevice();
  std::size_t done = 0;
  while (done < m_nPending) {
    errno = 0;
    const long n = plat::WriteFileData(m_fd, m_sBlock.data() + done, m_nPending - done);
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;  // a file that takes nothing is full
      Fail();
      m_nPending = 0;
      return false;
    }
    done += std::size_t(n);
  }
  m_nPending = 0;
  return true;
}

bool CPortFile::FlushDevice() {
  // A pump of the write under way: that write goes on after it.
  if (m_bWriting) return true;
  if (m_nPending == 0) return true;
  m_bWriting = true;
  const std::uint32_t opens = m_nOpens;
  std::size_t written = 0;
  const int r = WriteDevice(m_sBlock.data(), m_nPending, written);
  m_bWriting = false;
  // Closed or opened anew by a handler: what was held went with it.
  if (opens != m_nOpens || m_fd < 0) return false;
  if (r || Stopped() || m_bFailed || written >= m_nPending) {
    m_nPending = 0;
  } else {
    // The retry limit ran out: the rest stays for the next try.
    std::memmove(m_sBlock.data(), m_sBlock.data() + written, m_nPending - written);
    m_nPending -= written;
  }
  return r != 0;
}

int CPortFile::WriteBlocks(const char* text, std::size_t size) {
  if (size) std::memcpy(Room(size), text, size);
  return TakeRoom(size);
}

int CPortFile::TakeRoom(std::size_t n) {
  if (!m_bPumped || ++m_nUntimedWrites >= kWritesPerClock || fw::PostedMessageCount() > 0) {
    m_nUntimedWrites = 0;
    if (PumpDue()) {
      // The pump, and whoever looks at the file or writes then, sees only the bytes before these.
      const std::string held(m_sBlock.data() + m_nPending, n);
      PumpNow();
      if (Stopped() || m_bFailed || m_fd < 0) return 0;
      if (n) std::memcpy(Room(n), held.data(), n);
    }
  }
  if (m_bFailed) return 0;
  m_nPending += n;
  if (m_nPending >= kBlock && !Flush()) return 0;
  return 1;
}

int CPortFile::WriteData(const char* text) { return text ? WriteData(std::string_view(text)) : 0; }

int CPortFile::WriteData(std::string_view bytes) {
  if (m_fd < 0 || Stopped() || m_bFailed || m_bWriting) return 0;
  if (m_bGather) return WriteBlocks(bytes.data(), bytes.size());
  std::size_t written = 0;
  return WriteDevice(bytes.data(), bytes.size(), written);
}

int CPortFile::WriteDevice(const char* text, std::size_t size, std::size_t& done) {
  done = 0;
  const std::uint32_t opens = m_nOpens;
  // A handler the pump ran closed the port or opened it anew.
  auto gone = [&] { return m_fd < 0 || opens != m_nOpens; };
  Pump();
  if (gone()) return 0;
  std::int32_t failures = 0;
  auto exhausted = [&] { return RetryLimit >= 0 && ++failures > RetryLimit; };

  // One byte per write only where a port asks for it; named devices take
  // the rest per write.
  if (m_nOutMethod == kMethodByte && m_nPortCode >= 1) {
    while (done < size) {
      for (;;) {
        if (Stopped()) return 0;
        Pump();
        if (Stopped() || gone()) return 0;
        long n = WriteSome(text + done, 1, 2);
        if (n < 0) {
          Fail();
          return 0;
        }
        if (n == 1) break;
        if (exhausted()) return 0;
      }
      failures = 0;
      ++done;
      if (Stopped()) return done == size ? 1 : 0;
    }
    return 1;
  }

  while (done < size) {
    if (Stopped()) return 0;
    Pump();
    if (Stopped() || gone()) return 0;
    const std::size_t rest = size - done;
    // Method 3 waits for the line without limit, slice by slice.
    const int wait =
        m_nOutMethod == kMethodWait ? kWaitSliceMs : int(std::min<std::size_t>(rest + 1, kMaxWriteWaitMs));
    const long n = WriteSome(text + done, rest, wait);
    if (n < 0) {
      Fail();
      return 0;
    }
    done += std::size_t(n);
    if (m_nOutMethod != kMethodWait) {
      Pump();
      if (gone()) return 0;
      if (n == 0 && exhausted()) return 0;
    }
    if (n > 0) failures = 0;
  }
  return 1;
}

void CPortFile::Close() {
  CloseHandle();
  if (m_pStopFlag) *m_pStopFlag = 1;
  m_pStopFlag = nullptr;
}
