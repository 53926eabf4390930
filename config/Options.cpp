// The parse of the Bootstrap's command line: the text logic is the core's; the
// parameter object keeps the outcome and the run's settings.
#include "config/DataControl.h"
#include "config/RunSettings.h"
#include "core/OptionText.h"
#include "core/ParseOptions.h"

DataControl::DataControl(std::string cmdLine) : m_cmdLine(std::move(cmdLine))
{
    // The text must already be in m_cmdLine, since Parse takes its input from there and not from a
    // parameter.
    Parse();
}

DataControl::DataControl(const RunSettings& settings)
    : m_autorun(settings.autorun ? 1 : 0), m_cmdLine(settings.cmdLine), m_console(settings.console ? 1 : 0),
      m_wait(settings.wait ? 1 : 0), m_quiet(settings.quiet ? 1 : 0), m_cleanup(settings.cleanup ? 1 : 0),
      m_tempLocation(settings.tempLocation), m_dataLocation(settings.dataLocation)
{
}

DataControl::~DataControl()
{
    // Only the records chained behind m_properties are on the heap; the first is a member, and
    // copying is deleted, so no two objects free the same chain.
    ClearProperties();
}

int DataControl::HasText(const std::string& text) const
{
    return core::HasText(m_cmdLine, text) ? 1 : 0;
}

int DataControl::FindOption(const std::string& text, int consume)
{
    const auto pos = core::FindOption(m_cmdLine, text, consume != 0);
    // Position 0 is a valid hit, so callers must compare with -1 rather than test for zero.
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

std::string DataControl::GetOptionValue(const std::string& text, int consume)
{
    return core::GetOptionValue(m_cmdLine, text, consume != 0);
}

void DataControl::Parse()
{
    const RunSettings settings = SettleRunSettings(core::ParseOptions(m_cmdLine));
    // Replaces the text just parsed with what is left of it, so a second Parse would no longer see
    // the options this one consumed.
    m_cmdLine = settings.cmdLine;
    m_wait = settings.wait ? 1 : 0;
    m_quiet = settings.quiet ? 1 : 0;
    m_autorun = settings.autorun ? 1 : 0;
    m_console = settings.console ? 1 : 0;
    m_cleanup = settings.cleanup ? 1 : 0;
    m_tempLocation = settings.tempLocation;
    m_dataLocation = settings.dataLocation;
}
