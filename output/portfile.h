// The output port: command text written to a serial port ("COM1".."COM8"), a
// parallel port ("LPT1".."LPT8"), a file the user picks ("FILE") or a file or
// device of any other name. The serial line settings live in "Port.INI"
// section "PortInfo", shared with the cut-job manager. Writes keep the user
// interface alive by pumping window messages, so a stop button of the caller
// can set the caller's stop flag, which ends the transfer.
//
// A port opened by Open gathers its writes into blocks, a file as a device,
// and writes a block out when it is full, at each pump, at Flush and at
// Close; only method 1 on a port writes each byte as it comes. A port opened
// by OpenComPort alone writes each text as it comes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "model/settings.h"
#include "platform/port.h"

// 0 for "FILE", n for "COMn", n + 15 for "LPTn" (n = 1..8), -1 otherwise.
int GetPortCode(const char* name);

class CPortFile : public plat::PortInfo {
 public:
  static constexpr std::size_t kMaxName = 149;
  static constexpr std::size_t kMaxFilePath = 259;

  // Output methods.
  static constexpr std::int32_t kMethodDirect = 0;  // no direct access here: as 2
  static constexpr std::int32_t kMethodByte = 1;    // one byte per write
  static constexpr std::int32_t kMethodBlock = 2;   // the rest per write, time-out per write
  static constexpr std::int32_t kMethodWait = 3;    // the rest per write, waits while the line is full

  // Empty name, nothing open, retry limit -1, settings from the program
  // folder's "Port.INI".
  CPortFile();
  ~CPortFile();
  CPortFile(const CPortFile&) = delete;
  CPortFile& operator=(const CPortFile&) = delete;

  // Copies the name (at most 149 bytes), then LoadPortInfo.
  void SetPortName(const char* name);
  const std::string& GetPortName() const { return m_szPortName; }
  // The settings file (tests and the cut-job manager point it elsewhere).
  void SetSettingsPath(const std::string& path) { m_Settings.SetPath(path); }
  const std::string& GetSettingsPath() const { return m_Settings.GetPath(); }

  void LoadPortInfo();
  bool SavePortInfo() const;
  void CopySettings(const CPortFile& other);

  int GetPortCode() const;

  // Keeps the method and the stop flag, clears the flag, opens the port or
  // file; "FILE" and unknown names report method 1 but take the whole text
  // per write. Returns 1 when open, else 0 (see WasCancelled).
  int Open(std::int32_t method, std::uint32_t* stopFlag);
  // Opens without a method: the port then writes with method 2, each text as
  // it comes. The stop flag is the one set on the port.
  bool OpenComPort();
  // A "FILE" port: the save dialog, then the chosen file. False when the
  // dialog was cancelled or the file could not be created.
  bool OpenOutputFile();
  bool IsOpen() const { return m_fd >= 0; }
  // The last open failed because the user cancelled the file dialog.
  bool WasCancelled() const { return m_bCancelled; }
  // What the last open tried: the device path or the file path.
  const std::string& GetOpenPath() const { return m_sOpenPath; }

  // Writes the text up to its zero byte. 1 when every byte was written (for a
  // port that gathers: taken); 0 when nothing is open, the stop flag is or
  // becomes set, the retry limit runs out or the port has failed (see Failed).
  // A port that gathers takes nothing while it writes a block out (from a
  // handler its pump runs).
  int WriteData(const char* text);
  // The same for exactly these bytes.
  int WriteData(std::string_view text);
  // Writes the bytes `format(room)` puts into `room` (`max` bytes), as many
  // as it returns (nothing for 0), as WriteData would. A port that gathers
  // formats straight into its block; the pump still runs before the bytes
  // are taken.
  template <class Format>
  int WriteFormatted(std::size_t max, Format&& format);
  // Writes out what the port holds, so a reader of the file, or the device,
  // has every byte taken so far; a device is waited for, pumping. False when
  // the port failed now or before, or the stop flag or the retry limit ended
  // the wait: a stop drops what was held, the retry limit keeps the rest.
  bool Flush();
  // A write, or the writing out of a file at Flush or Close, failed (device gone,
  // I/O error, disk full): the port takes nothing more until it is opened again.
  bool Failed() const { return m_bFailed; }
  // The system's error number of that failure.
  int GetError() const { return m_nError; }
  // The user's message for it: the port or file, the device and the system's reason.
  std::string FailureText() const;
  // Bytes taken and not yet written.
  std::size_t Pending() const { return m_nPending; }

  // Writes out what the port holds (as Flush), closes, sets the caller's stop
  // flag to 1 and forgets it; a failure then shows in Failed. A device closed
  // with the stop flag set drops what it holds and what the system still
  // holds for it.
  void Close();

  void SetStopFlag(std::uint32_t* flag) { m_pStopFlag = flag; }
  std::int32_t GetOutMethod() const { return m_nOutMethod; }

  // Consecutive writes that moved nothing before a write gives up; -1: never.
  std::int32_t RetryLimit = -1;

 private:
  bool OpenHandle();
  // A new opening: the last one's handle, state and failure go.
  void BeginOpen();
  // Whether writes are gathered into blocks (the block made ready for them).
  void Gather(bool on);
  bool Stopped() const { return m_pStopFlag && *m_pStopFlag; }
  // One write of a device: bytes written, 0 when the line took nothing
  // within waitMs, -1 for a hard error.
  long WriteSome(const char* data, std::size_t size, int waitMs);
  // Writes the bytes to the device by the output method, pumping; 1 when all
  // went, 0 when the stop flag, the retry limit, a failure or a close from a
  // handler ended it; `done` tells how far it came.
  int WriteDevice(const char* text, std::size_t size, std::size_t& done);
  bool FlushDevice();
  // Pumps when messages are posted or the last pump is a time slice ago.
  void Pump();
  // Whether that is so now; true marks the pump as done.
  bool PumpDue();
  void PumpNow();
  int WriteBlocks(const char* text, std::size_t size);
  // Room for n more bytes at the end of the block.
  char* Room(std::size_t n) {
    if (m_sBlock.size() - m_nPending < n) m_sBlock.resize(m_nPending + n);
    return m_sBlock.data() + m_nPending;
  }
  // Takes the first n bytes of the room as one write.
  int TakeRoom(std::size_t n);
  void CloseHandle();
  // Notes the failure of errno (EIO when it tells nothing).
  void Fail();

  std::string m_szPortName;
  std::uint32_t* m_pStopFlag = nullptr;
  CIniFile m_Settings;
  std::int32_t m_nOutMethod = kMethodBlock;
  std::int32_t m_nPortCode = -1;
  int m_fd = -1;
  bool m_bRegularFile = false;
  // Writes are gathered into m_sBlock.
  bool m_bGather = false;
  // A block is being written out to the device.
  bool m_bWriting = false;
  // Counts the opens, so a write that pumped knows when its port was opened anew.
  std::uint32_t m_nOpens = 0;
  bool m_bCancelled = false;
  std::string m_sOpenPath;
  // The clock of the last pump.
  std::int64_t m_nLastPumpNs = 0;
  bool m_bPumped = false;
  // Gathered writes since the clock was last read.
  int m_nUntimedWrites = 0;
  // What the port has taken and not yet written.
  std::string m_sBlock;
  std::size_t m_nPending = 0;
  // A failure is kept until the port opens again.
  bool m_bFailed = false;
  int m_nError = 0;
};

template <class Format>
int CPortFile::WriteFormatted(std::size_t max, Format&& format) {
  if (m_fd < 0 || Stopped() || m_bFailed || m_bWriting) return 0;
  if (!m_bGather) {
    std::string text(max, '\0');
    const std::size_t n = format(text.data());
    return n ? WriteData(std::string_view(text.data(), n)) : 0;
  }
  const std::size_t n = format(Room(max));
  return n ? TakeRoom(n) : 0;
}
