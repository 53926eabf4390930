// The run's log: a plain text file that is only ever appended to. Every record
// opens the file, appends two lines (time line, then "LEVEL: tag=value") and
// closes it again, so each record is complete on disk when its writer returns.
// Failures of the log are silent: the program never stops because of it.
#pragma once

#include <cstdint>
#include <string>

namespace Logger {

// The process-wide log path; empty means no log (records are dropped). Set once
// per run, by SettleRunSettings (config/RunSettings.h), from the driver's parse.
extern std::string LogFile;

// Receives every record as it is written, whether or not a log file is set;
// null (the default) for none. For a program that reads a depot with the
// Bootstrap's own code and wants the records the run would write, without a log.
using RecordListener = void (*)(const std::string& level, const std::string& tag, const std::string& value);
extern RecordListener Listener;

// Writes the header (time line, "<name> started.... ", folder, file) once per run,
// after creating the log's folder with its parents; nothing without a log path.
void Init(const std::string& name);

// Lets go of the log's folder, which the header or the first record opened
// and holds (see log/LogFolder.h); the run keeps it to its end, a test that
// removes the folder lets go first.
void ReleaseFolder();

// Appends one record with the level word as given ("ERROR:", "INFO:", "WARNING:").
void Write(const std::string& level, const std::string& tag, const std::string& value);

void Error(const std::string& tag, const std::string& value);
void Error(const std::string& tag, int value);
void Info(const std::string& tag, const std::string& value);
void Info(const std::string& tag, int value);
void Info(const std::string& tag, long value);
void Info(const std::string& tag, std::int64_t value);
void Warning(const std::string& tag, const std::string& value);

// The record line exactly as it is written (without the time line).
std::string FormatRecord(const std::string& level, const std::string& tag, const std::string& value);

} // namespace Logger
