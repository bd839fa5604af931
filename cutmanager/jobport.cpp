/*
 * Opens, writes and closes the output for one copy: a device chosen by the port name's code, or a
 * file the user picks when the code is 0. Line settings load from the settings file on
 * construction and on each port-name change, and the picked file's folder may be saved back there.
 * Callers go Open with a stop flag, then WriteText, then Close. Open clears the flag and Close
 * sets it to 1 and drops it, so the flag reads 0 only while a copy is open.
 */
#include "cutmanager/jobport.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "framework/app.h"
#include "framework/dialog.h"
#include "platform/paths.h"
#include "platform/port.h"

namespace {

constexpr std::size_t kMaxPortName = 147;
constexpr std::size_t kMaxFilePath = 259;

}  // namespace

CJobPort::CJobPort() : CJobPort(plat::GetProgramFolder() + "Port.INI") {}

CJobPort::CJobPort(std::string settingsPath) : settings_(std::move(settingsPath)) { LoadPortInfo(); }

CJobPort::~CJobPort() {
  if (fd_ >= 0) plat::ClosePort(fd_);
}

void CJobPort::SetPortName(const std::string& name) {
  // find returns npos when there is no NUL, so the name is cut only at 147 characters; with a NUL
  // at 3, only 3 are kept.
  PortName = name.substr(0, std::min(name.find('\0'), kMaxPortName));
  LoadPortInfo();
}

void CJobPort::LoadPortInfo() { Load(settings_, kMaxFilePath); }

bool CJobPort::SavePortInfo() const { return Save(settings_); }

int CJobPort::GetPortCode() const { return plat::GetPortCode(PortName.c_str()); }

int CJobPort::Open(int method, std::uint32_t* stopFlag) {
  stopFlag_ = stopFlag;
  if (stopFlag_) *stopFlag_ = 0;
  code_ = GetPortCode();
  // A code below 1 means the file path, which only takes method 1.
  method_ = code_ < 1 ? 1 : method;
  return (code_ > 0 ? OpenCommPort() : OpenOutputFile()) ? 1 : 0;
}

int CJobPort::OpenCommPort() {
  if (fd_ >= 0) plat::ClosePort(fd_);
  fd_ = -1;
  cancelled_ = false;
  code_ = GetPortCode();
  // The code is read again here, so a name that stopped mapping to a device falls to the file
  // path, which refuses it unless the code is 0.
  if (code_ <= 0) return OpenOutputFile();
  fd_ = plat::OpenPortDevice(plat::MapPortDevice(code_, settings_), code_, GetSerialSettings());
  if (fd_ < 0) return 0;
  regularFile_ = plat::IsRegularFile(fd_);
  return 1;
}

int CJobPort::OpenOutputFile() {
  if (fd_ >= 0) plat::ClosePort(fd_);
  fd_ = -1;
  cancelled_ = false;
  // Only "FILE" writes into a file, one the user picks; any other text is no
  // port and never opened as a path.
  if (GetPortCode() != 0) return 0;
  std::string path;
  {
    fw::CFileDialog dlg(fw::FALSE, "PLT", "*.PLT", fw::OFN_OVERWRITEPROMPT | fw::OFN_PATHMUSTEXIST | fw::OFN_HIDEREADONLY,
                        "*.PLT|*.PLT||", fw::AfxGetMainWnd());
    dlg.m_initialDir = FilePath;
    if (dlg.DoModal() != plat::IDOK) {
      cancelled_ = true;
      return 0;
    }
    path = dlg.GetPathName();
    if (KeepFileFolder(path, kMaxFilePath)) SavePortInfo();
  }
  fd_ = plat::OpenPortPath(plat::ResolvePath(path), true, false);
  regularFile_ = fd_ >= 0 && plat::IsRegularFile(fd_);
  return fd_ >= 0 ? 1 : 0;
}

bool CJobPort::WriteText(const char* data, std::size_t size) {
  // A stop before any byte also gives true; callers tell a stop apart by the flag.
  if (Stopped()) return true;
  if (fd_ < 0) return false;
  std::size_t done = 0;
  while (done < size) {
    Pump();  // Pause, Abort and new jobs arrive here
    if (Stopped()) return true;
    // With 5 bytes left the port write may wait 120 ms; from 9 bytes on, the 200 ms cap holds.
    std::size_t rest = size - done;
    // The device gets 20 ms per byte and 20 ms more, at most 200 ms before the next pump.
    long n = regularFile_ ? plat::WriteFileData(fd_, data + done, rest)
                          : plat::WritePort(fd_, data + done, rest, int(std::min<std::size_t>(20 * rest + 20, 200)));
    if (n < 0) return false;
    // A short write only advances done, and the loop sends the rest after the next pump.
    done += std::size_t(n);
  }
  return true;
}

void CJobPort::Pump() {
  fw::LetHostTakeInput();
  fw::PumpMessage();
}

void CJobPort::Close() {
  // An aborted copy leaves nothing queued for the line.
  if (fd_ >= 0 && Stopped() && !regularFile_) plat::DiscardPortOutput(fd_);
  if (fd_ >= 0) plat::ClosePort(fd_);
  fd_ = -1;
  // Callers see 1 here after every close, sent or stopped.
  if (stopFlag_) *stopFlag_ = 1;
  stopFlag_ = nullptr;
}
