// The parameter object: the run's settings (the Bootstrap's command line parsed
// into its options, the temp and data locations), the "-<key> <value>"
// overrides looked up in the remaining text, and the launch properties read
// from the launch-configuration file.
#pragma once

#include <string>

#include "config/RunSettings.h"

// One record of the property list. Names and values are kept whole.
struct PropertyNode {
    std::string name;
    std::string value;
    PropertyNode* next = nullptr;
};

class DataControl {
public:
    // Parses the text and settles the run with it, as the driver does
    // (SettleRunSettings: the log path, "-nomessage", the temp folder).
    explicit DataControl(std::string cmdLine);
    // Takes the run's settled settings; parses nothing and changes nothing.
    explicit DataControl(const RunSettings& settings);
    ~DataControl();
    DataControl(const DataControl&) = delete;
    DataControl& operator=(const DataControl&) = delete;

    std::string GetCmdLine() const { return m_cmdLine; }
    std::string GetTempLocation() const { return m_tempLocation; }
    std::string GetDataLocation() const { return m_dataLocation; }
    int IsQuiet() const { return m_quiet; }
    int IsWait() const { return m_wait; }
    int IsConsole() const { return m_console; }
    int IsCleanup() const { return m_cleanup; }
    int IsAutorun() const { return m_autorun; }

    // 1 when text occurs anywhere in the remaining command line (case matters).
    int HasText(const std::string& text) const;
    // Position of the option text (case-insensitive) or -1; cuts it when consume is set.
    int FindOption(const std::string& text, int consume);
    // The value that follows the option text, or empty; cuts both when consume is set.
    std::string GetOptionValue(const std::string& text, int consume);

    // --- Setup data file and INI look-up ---
    static std::string GetSetupData(const std::string& section, const std::string& location);
    // The same for a program named appName (without folder and extension).
    static std::string GetSetupDataFor(const std::string& section, const std::string& location,
                                       const std::string& appName);
    // Where a program named appName finds its setup data file.
    static std::string SetupDataPath(const std::string& location, const std::string& appName);
    static std::string ReadIniValue(const std::string& section, const std::string& key, const std::string& file);
    static int IniKeyExists(const std::string& section, const std::string& key, const std::string& file);

    // --- Launch configuration and properties ---
    int GetProperties(const std::string& file);
    // The same with LAUNCHERDIR given rather than the running program's folder.
    int GetProperties(const std::string& file, const std::string& launcherDir);
    // The master file that GetProperties reads for a MASTERPROP value: the value
    // itself when the reader lists names there, else the value beside the
    // launch configuration (`configDir`, with its trailing backslash).
    static std::string LocateMaster(const std::string& master, const std::string& configDir);
    // The folder of the launch configuration, with its trailing backslash;
    // empty when its full path cannot be made.
    static std::string ConfigDir(const std::string& file);
    // A launch key: its "-<key> <value>" override, else its value with the
    // placeholders replaced. A value that would expand beyond the bound gives
    // empty, an error record naming the key, and KeyBeyondBound().
    std::string GetProperty(const std::string& section, const std::string& key, const std::string& file);
    std::string GetIndexedProperty(const std::string& section, const std::string& key, int index,
                                   const std::string& file);
    std::string ExpandProperties(const std::string& text) const;
    // The last key that GetProperty found expanding beyond the bound; empty
    // while there is none. Read as empty, such a key would quietly change what
    // the run stages and where, so the run must stop.
    const std::string& KeyBeyondBound() const { return m_keyBeyondBound; }
    void ClearProperties();
    const PropertyNode& Properties() const { return m_properties; }

protected:
    int m_autorun = 0;
    std::string m_cmdLine;
    PropertyNode m_properties;
    int m_console = 1;
    int m_wait = 0;
    int m_quiet = 0;
    int m_cleanup = 1;
    std::string m_tempLocation;
    std::string m_dataLocation;

private:
    void Parse();
    // The text expanded into `expanded`; false when it would pass the bound.
    bool ExpandWithinBound(const std::string& text, std::string& expanded) const;
    bool AppendProperty(const std::string& name, const std::string& value);

    std::string m_keyBeyondBound;
};

// The parameter object as the copy engine sees it; it adds nothing.
class DataAccess : public DataControl {
public:
    using DataControl::DataControl;
};
