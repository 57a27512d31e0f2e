/*
 * Keeps settings in memory and mirrors them to an INI file through QSettings. Construction fills
 * m_values from the file; reads are then answered from m_values alone, and each write changes it
 * before AfterWrite arranges a save. Writes made close together share one Flush, queued on the
 * event loop when a Qt application exists and run at once otherwise. Flush writes all entries to a
 * temporary file and then commits it.
 */
#include "platform/qt/IniProfileStore.h"

#include <QCoreApplication>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/SafeSave.h"
#include "platform/ShellUtilities.h"

namespace fs = std::filesystem;

namespace {

// QSettings separates groups with '/' and turns '\\' into '/'; names that hold a backslash (file-type keys)
// are therefore stored nested and turned back on reading.
QString ToSettingsKey(const std::string& section, const std::string& name) {
    // Load splits at the first slash only: section "Files" and name ".abc\open" are stored as
    // Files/.abc/open, and both parts come back.
    QString key = QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(name);
    return key;
}

} // namespace

CIniProfileStore::CIniProfileStore(fs::path file) : m_path(std::move(file)), m_context(new QObject) {
    Load();
}

CIniProfileStore::~CIniProfileStore() {
    // Destroying the context first removes a queued save, which would otherwise run on a dead
    // store; the flag still tells whether a save is owed.
    m_context.reset();
    if (m_savePending.load())
        Flush();
}

fs::path CIniProfileStore::GetDefaultPath() {
    return fs::path(GetUserConfigFolder()) / "Brenhold" / "Quillora.ini";
}

void CIniProfileStore::Load() {
    std::error_code ec;
    // The error_code overloads keep file system errors from throwing out of the constructor; a
    // missing or oversized file leaves the store empty.
    if (!fs::is_regular_file(m_path, ec) || fs::file_size(m_path, ec) > kMaxFileSize || ec)
        return;
    QSettings settings(QString::fromStdString(m_path.string()), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return;
    const QStringList keys = settings.allKeys();
    for (const QString& key : keys) {
        qsizetype slash = key.indexOf(QLatin1Char('/'));
        // Qt lists the keys of the INI group General without a prefix, so a key with no slash
        // belongs to that section.
        std::string section = slash < 0 ? std::string("General") : key.left(slash).toStdString();
        std::string name = (slash < 0 ? key : key.mid(slash + 1)).toStdString();
        for (char& c : name)
            if (c == '/')
                c = '\\';
        const QVariant value = settings.value(key);
        // The INI format keeps no integer type: a number saved by Flush returns as a QString and
        // is loaded through WriteString.
        if (value.typeId() == QMetaType::QByteArray) {
            const QByteArray bytes = value.toByteArray();
            m_values.WriteBinary(section, name,
                                 std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                          size_t(bytes.size())));
        } else if (value.typeId() == QMetaType::QString) {
            m_values.WriteString(section, name, value.toString().toStdString());
        }
        // Lists, points and other variant forms are no value this program writes: left out.
    }
}

bool CIniProfileStore::Flush() {
    std::lock_guard lock(m_saveMutex);
    // Cleared before the values are read, so a write arriving during the save sets the flag again
    // and gets its own save. Clearing it afterwards could lose that write.
    m_savePending = false;
    std::error_code ec;
    fs::create_directories(m_path.parent_path(), ec);
    bool ok = false;
    {
        CSafeSave save(m_path);
        if (save.IsReady()) {
            QSettings::Status status;
            {
                QSettings settings(QString::fromStdString(save.TempPath().string()), QSettings::IniFormat);
                for (const CMemoryProfileStore::SEntry& entry : m_values.GetAllEntries()) {
                    const QString key = ToSettingsKey(entry.section, entry.name);
                    if (const int32_t* number = std::get_if<int32_t>(&entry.value))
                        settings.setValue(key, *number);
                    else if (const std::string* text = std::get_if<std::string>(&entry.value))
                        settings.setValue(key, QString::fromStdString(*text));
                    else if (const auto* bytes = std::get_if<std::vector<uint8_t>>(&entry.value))
                        settings.setValue(key, QByteArray(reinterpret_cast<const char*>(bytes->data()),
                                                          qsizetype(bytes->size())));
                }
                // setValue only changes memory; sync writes the file and brings the status up to
                // date. The inner block then destroys the QSettings before Commit takes over the
                // file.
                settings.sync();
                status = settings.status();
            }
            ok = status == QSettings::NoError && save.Commit();
        }
    }
    m_lastSaveOk = ok;
    return ok;
}

bool CIniProfileStore::AfterWrite() {
    // Only the write that turns the flag on schedules a save: of five writes before the event loop
    // runs, the first queues Flush, which saves all five.
    if (!m_savePending.exchange(true)) {
        if (QCoreApplication::instance() == nullptr) {
            Flush();
        } else {
            // Runs on the thread that made the store once its event loop is idle; dropped if the store is
            // destroyed first (the destructor saves instead).
            QMetaObject::invokeMethod(
                m_context.get(), [this] { Flush(); }, Qt::QueuedConnection);
        }
    }
    // While a save is still queued, this is the result of an earlier one, so a failed save is
    // reported by a later write.
    if (!m_lastSaveOk.load())
        return false;
    // The folder must exist or be creatable for the pending save to have a chance.
    std::error_code ec;
    fs::create_directories(m_path.parent_path(), ec);
    return fs::is_directory(m_path.parent_path(), ec);
}

int32_t CIniProfileStore::GetInt(std::string_view section, std::string_view name,
                                 int32_t defaultValue) const {
    return m_values.GetInt(section, name, defaultValue);
}

std::optional<std::string> CIniProfileStore::GetString(std::string_view section,
                                                       std::string_view name) const {
    return m_values.GetString(section, name);
}

std::optional<std::vector<uint8_t>> CIniProfileStore::GetBinary(std::string_view section,
                                                                std::string_view name) const {
    return m_values.GetBinary(section, name);
}

bool CIniProfileStore::WriteInt(std::string_view section, std::string_view name, int32_t value) {
    m_values.WriteInt(section, name, value);
    return AfterWrite();
}

bool CIniProfileStore::WriteString(std::string_view section, std::string_view name, std::string_view value) {
    m_values.WriteString(section, name, value);
    return AfterWrite();
}

bool CIniProfileStore::WriteBinary(std::string_view section, std::string_view name,
                                   std::span<const uint8_t> value) {
    m_values.WriteBinary(section, name, value);
    return AfterWrite();
}
