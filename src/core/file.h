// Files: move-only handles for descriptors and streams, and the one atomic save every writer of
// the program uses (settings, alarm file, focus file, reports).
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>

// Owns one descriptor (-1 for none); the destructor closes it.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release() noexcept;
    // Closes the descriptor now; false (errno set) when close failed. None is not an error.
    bool close() noexcept;

private:
    int fd_ = -1;
};

// Owns one stdio stream (null for none); the destructor closes it.
class FileStream {
public:
    FileStream() = default;
    explicit FileStream(std::FILE* file) noexcept : file_(file) {}
    FileStream(FileStream&& other) noexcept : file_(other.release()) {}
    FileStream& operator=(FileStream&& other) noexcept;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;
    ~FileStream();

    std::FILE* get() const noexcept { return file_; }
    explicit operator bool() const noexcept { return file_ != nullptr; }
    std::FILE* release() noexcept;
    // Closes the stream now; false (errno set) when a write or the close failed.
    bool close() noexcept;

private:
    std::FILE* file_ = nullptr;
};

// fopen of path; an empty stream (errno set) on failure.
FileStream file_open(const char* path, const char* mode);

// The whole content of path into *out; false (errno set) when it cannot be opened or read.
bool file_read_all(const char* path, std::string* out);

// The process's file-creation mask, read once before main (it is never changed afterwards:
// changing it is process-wide and would race with threads creating files).
mode_t file_umask();

// The file a path names once its symbolic links are followed (the path itself when it is not a
// link; a dangling link gives the file it would create).
std::string file_resolve_links(const std::string& path);

// One replacement of a file in progress. The data goes to a temporary file beside the target
// ("TARGET.XXXXXX", where TARGET is the path with its symbolic links followed), created with the
// target's mode (0666 less the umask for a new file); commit() flushes it to disk, renames it
// over the target and syncs the folder, so that a crash, a kill or a full disk leaves either the
// old file or the new one. Not committed, the temporary file is removed by the destructor.
// The temporary file is locked while it exists, so file_remove_stale_temps can tell a dead
// writer's leftover from a live one's.
class AtomicFile {
public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    // Creates the temporary file for path; false with error() set when it cannot be created.
    bool open(const std::string& path);
    // The stream writing the temporary file (null before open or after commit).
    std::FILE* stream() const noexcept { return stream_.get(); }
    // Makes the written data the file; false with error() set (the old file then untouched).
    bool commit();
    // Removes the temporary file; the target is left as it was.
    void discard() noexcept;
    // The reason of the last failure (strerror text).
    const std::string& error() const noexcept { return error_; }
    // The file that commit replaces.
    const std::string& target() const noexcept { return target_; }

private:
    bool fail(int error);

    std::string target_;
    std::string temp_;
    FileStream stream_;
    std::string error_;
};

// Replaces the file at path by data atomically (AtomicFile). False with *error (when given) set
// to the reason; the old file is then left as it was.
bool file_save_atomic(const char* path, std::string_view data, std::string* error = nullptr);

// Copies the file at path to the first free name of "PATH.bak", "PATH.bak.1", "PATH.bak.2" ...
// (atomically, keeping its mode). The copy's name; empty when the file cannot be read or the
// copy cannot be written.
std::string file_backup_copy(const char* path);

// Before a file that could not be read to its end is rewritten: file_backup_copy, then the
// warning box "The WHAT PATH could not be read to its end; its original is kept in BACKUP" and
// "WHO: Warning - PATH was not read to its end, original kept as BACKUP" on standard output.
// False (nothing said) when the copy could not be made: the file must then be left as it is.
bool file_keep_original(const char* path, const char* what, const char* who);

// Removes what a killed run of the program may have left beside the file at path: temporary
// files "PATH.XXXXXX" of AtomicFile no live process holds, and "PATH.lock" whose process is
// gone. Returns how many were removed.
int file_remove_stale_temps(const char* path);
