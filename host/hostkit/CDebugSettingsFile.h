#pragma once
#include <string>

// The hall's debug settings file, Config\Original\MorvexDebug.ini beside the host's executable,
// for as long as this lives. The folders it had to make and a file it wrote are removed again.
class CDebugSettingsFile {
public:
    CDebugSettingsFile();
    ~CDebugSettingsFile();
    CDebugSettingsFile(const CDebugSettingsFile&) = delete;
    CDebugSettingsFile& operator=(const CDebugSettingsFile&) = delete;

    // Whether the folder for the file is there (made or found).
    bool FolderReady() const;
    // Whether a settings file was there before this was made.
    bool Existed() const { return existed_; }
    const std::string& Path() const { return path_; }

    // Writes the dump switches; a null value leaves its key out, the section is always written.
    bool Write(const char* listener, const char* producer);
    // Switches both dumps off, then deletes the file: under Wine a reader may still answer from
    // the deleted file's cached text, which then reads off.
    void Remove();

private:
    std::string config_, original_, path_;
    bool createdConfig_ = false;
    bool createdOriginal_ = false;
    bool existed_ = false;
    bool wrote_ = false;
};
