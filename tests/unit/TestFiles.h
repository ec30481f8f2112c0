#pragma once
#include <QTemporaryDir>
#include <cstdint>
#include <string>

// A temporary folder for one test, with helpers to write, append and shape files in it.
class TestFolder {
public:
    TestFolder();
    // Removes what the test left, by the names' bytes: QTemporaryDir cannot remove a file whose
    // name is not UTF-8.
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    std::string path(const std::string& name) const;
    std::string write(const std::string& name, const std::string& bytes) const;
    void append(const std::string& name, const std::string& bytes) const;
    // Makes a sparse file of the given size (holes read as zeros), then writes bytes at offset.
    std::string sparse(const std::string& name, std::int64_t size, std::int64_t offset = 0,
                       const std::string& bytes = {}) const;
    static std::string read(const std::string& path);

private:
    QTemporaryDir dir_;
};
