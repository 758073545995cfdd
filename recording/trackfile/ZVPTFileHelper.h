#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kelm {

class ZVPT_ByteStream;
class ZVPT_File;
class ZVPTFileBuilderListener;
class ZVPTFileLoaderListener;
enum class ZVPT_StrokeReadForm : std::uint8_t;

// Builds, saves, loads and validates one pen-track file. Nothing is thrown to the
// caller: every failure is a false result.
class ZVPTFileHelper {
public:
    explicit ZVPTFileHelper(ZVPTFileBuilderListener* builderListener = nullptr,
                            ZVPTFileLoaderListener* loaderListener = nullptr);
    ZVPTFileHelper(const ZVPTFileHelper&) = delete;
    ZVPTFileHelper& operator=(const ZVPTFileHelper&) = delete;
    virtual ~ZVPTFileHelper();

    void SetBuilderListener(ZVPTFileBuilderListener* listener) { m_builderListener = listener; }
    void SetLoaderListener(ZVPTFileLoaderListener* listener) { m_loaderListener = listener; }
    // How the stroke atoms of files loaded from now on keep their points: as
    // entries (the default), or in the history form for a loader listener that
    // only rebuilds a history from them (ZVPTFileActionContentLoader), which then
    // takes the points without copying them.
    void SetStrokeReadForm(ZVPT_StrokeReadForm form) { m_strokeReadForm = form; }

    // A new file of a default file type, a header and a content container, the
    // last two filled by the builder listener; false when it could not fill them.
    bool BuildFile();
    // Builds the file and writes it to the path (UTF-8; "-stdout" and "-stderr"
    // name the standard streams) through the safe save of platform/io: a
    // failed save returns false and leaves any previous file as it was; links,
    // owner and mode are kept; a pipe or device is written without blocking; a
    // directory is refused.
    bool SaveFile(const std::string& path);
    // Writes the built file to a stream and flushes it; false on any failure.
    bool WriteFile(ZVPT_ByteStream& stream);
    // Reads the path into a new file, then ValidateFile.
    bool LoadFile(const std::string& path);
    // Reads the stream into a new file, then ValidateFile.
    bool LoadStream(ZVPT_ByteStream& stream);
    // Checks the file read last and applies it through the loader listener.
    bool ValidateFile();

    ZVPT_File* GetFile() const { return m_file.get(); }

private:
    std::unique_ptr<ZVPT_File> m_file;
    ZVPTFileBuilderListener* m_builderListener;
    ZVPTFileLoaderListener* m_loaderListener;
    ZVPT_StrokeReadForm m_strokeReadForm{};
};

}  // namespace kelm
