/*
 * Implements a disk file on a POSIX descriptor. Opens take a whole-file flock as their share mode,
 * Create takes an exclusive one before it truncates, and byte-range locks are
 * open-file-description fcntl locks. After MapForReading succeeds, reads may copy from a shared
 * read-only mapping. mapValid_ bounds the mapped bytes known to lie inside the file: plain reads,
 * writes and size changes raise it through NoteExtent, Size and SetSize lower it when the file got
 * shorter, and a read outside it or a failed mapped copy falls back to pread.
 */
#include "platform/file_stream.h"

#include "platform/error_messages.h"
#include "platform/exception.h"
#include "platform/mapped_copy.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dbf {
namespace {

// A write past the file-size limit must fail as a short write, not kill the
// process with SIGXFSZ.
void IgnoreFileSizeSignal()
{
    static std::once_flag once;
    // call_once sets the signal a single time however many streams open; after that a pwrite past
    // the limit fails, and WriteAt returns a short count.
    std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
}

std::string OpenErrorText(const std::string& path, int err)
{
    return MessageText(msg::kCannotOpenFile, path.c_str(), std::strerror(err));
}

// File systems whose shared mappings show what a read would show at the
// same moment (one page cache for both). Network and layered file systems
// may serve a mapping from pages that a read would fetch anew.
bool MappingsAreCoherent(int fd)
{
    struct statfs fs {};
    // A file system that cannot be queried counts as not coherent, so reads stay plain.
    if (::fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:      // ext2, ext3, ext4
    case 0x58465342UL:  // xfs
    case 0x9123683EUL:  // btrfs
    case 0xF2F52010UL:  // f2fs
    case 0x01021994UL:  // tmpfs
    case 0x858458F6UL:  // ramfs
        return true;
    default: return false;
    }
}

constexpr int64_t kMinimumMapping = 1 << 20;

int64_t MappingLengthFor(int64_t size)
{
    const int64_t page = ::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096;
    // Room for twice the file, at least 1 MiB, rounded up to whole pages: a 3,000,000-byte file
    // with 4096-byte pages gets 6,000,000 rounded up to 6,000,640 bytes.
    const int64_t wanted = std::max<int64_t>(kMinimumMapping, size * 2);
    return (wanted + page - 1) / page * page;
}

const char* const kInUseText = "The process cannot access the file because it is being used by another process";

std::string CreateErrorText(const std::string& path, const char* reason)
{
    return MessageText(msg::kCannotCreateFile, path.c_str(), reason);
}

// A byte-range lock request over [offset, offset + length) as open-file-description locks want it.
struct flock RangeRequest(short type, uint64_t offset, uint64_t length)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    // Open-file-description lock requests need l_pid to be zero.
    fl.l_pid = 0;
    return fl;
}

// fcntl on a lock request, asked again when a signal interrupts it.
int LockControl(int fd, int command, struct flock& fl)
{
    int rc;
    do {
        rc = ::fcntl(fd, command, &fl);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

}  // namespace

FileStream::FileStream(const std::string& nativePath, bool writable, FileShare share) : writable_(writable)
{
    IgnoreFileSizeSignal();
    fd_ = ::open(nativePath.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd_ < 0) throw FileOpenError(OpenErrorText(nativePath, errno), ErrorKindOfErrno(errno));
    struct stat st {};
    // A read-only open of a directory succeeds, so it is refused here with EISDIR, the error a
    // writable open would get.
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw FileOpenError(OpenErrorText(nativePath, EISDIR), ErrorKindOfErrno(EISDIR));
    }
    if (writable) {
        // LOCK_SH lets two DenyNone writers share the file, while LOCK_EX shuts out every other
        // writer. Read-only opens take no flock, so they are never refused. LOCK_NB turns a held
        // lock into EWOULDBLOCK instead of a wait.
        const int op = (share == FileShare::DenyWrite ? LOCK_EX : LOCK_SH) | LOCK_NB;
        int rc;
        do {
            rc = ::flock(fd_, op);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            // errno is saved because close may overwrite it.
            const int err = errno;
            ::close(fd_);
            fd_ = -1;
            // A conflict raises msg::kFileInUse with its own kind, and other failures raise the
            // system's reason.
            if (err == EWOULDBLOCK) throw FileOpenError(msg::kFileInUse, nativePath.c_str());
            throw FileOpenError(OpenErrorText(nativePath, err), ErrorKindOfErrno(err));
        }
    }
}

std::unique_ptr<FileStream> FileStream::Create(const std::string& nativePath)
{
    IgnoreFileSizeSignal();
    std::unique_ptr<FileStream> stream(new FileStream());
    stream->writable_ = true;
    // Not O_TRUNC: the file is emptied only once no other handle holds it.
    stream->fd_ = ::open(nativePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (stream->fd_ < 0) throw FileOpenError(CreateErrorText(nativePath, std::strerror(errno)), ErrorKindOfErrno(errno));
    int rc;
    do {
        // The exclusive lock comes before truncation, so a file that another writable handle holds
        // is refused with its bytes intact.
        rc = ::flock(stream->fd_, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        // If this throws, the stream's destructor closes the descriptor.
        throw FileOpenError(CreateErrorText(nativePath, err == EWOULDBLOCK ? kInUseText : std::strerror(err)),
                            ErrorKindOfErrno(err));
    }
    // Truncation goes through SetSize, which passes its writable check because writable_ was set
    // above.
    if (!stream->SetSize(0)) throw FileOpenError(CreateErrorText(nativePath, std::strerror(errno)), ErrorKindOfErrno(errno));
    return stream;
}

FileStream::~FileStream()
{
    Unmap();
    if (fd_ >= 0) ::close(fd_);
}

void FileStream::Unmap()
{
    if (map_) ::munmap(map_, static_cast<size_t>(mapLength_));
    map_ = nullptr;
    mapLength_ = 0;
    mapValid_ = 0;
}

bool FileStream::MapForReading()
{
    // A stream that is already mapped just reports true.
    if (map_) return true;
    if (fd_ < 0 || !MappingsAreCoherent(fd_)) return false;
    const int64_t size = Size();
    const int64_t length = MappingLengthFor(size);
    // Address space only: pages past the end of the file are never touched.
    void* base = ::mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, fd_, 0);
    if (base == MAP_FAILED) return false;
    map_ = static_cast<uint8_t*>(base);
    mapLength_ = length;
    // Only bytes inside the file count as valid, even though more address space is mapped.
    mapValid_ = std::min(size, mapLength_);
    return true;
}

void FileStream::NoteExtent(int64_t end)
{
    // Without a mapping, or when these bytes are already covered, nothing changes.
    if (!map_ || end <= mapValid_) return;
    if (end > mapLength_) {
        const int64_t length = MappingLengthFor(end);
        // MREMAP_MAYMOVE may move the mapping, so map_ must take the returned base.
        void* base = ::mremap(map_, static_cast<size_t>(mapLength_), static_cast<size_t>(length), MREMAP_MAYMOVE);
        if (base == MAP_FAILED) {
            // Keep what is mapped; reads past it go to the file.
            end = mapLength_;
        } else {
            map_ = static_cast<uint8_t*>(base);
            mapLength_ = length;
        }
    }
    // Example: with mapLength_ at 1 MiB and mapValid_ at 1000, a write ending at 5000 raises
    // mapValid_ to 5000. After a failed remap the end is capped at mapLength_.
    mapValid_ = std::max(mapValid_, std::min(end, mapLength_));
}

int64_t FileStream::Size()
{
    struct stat st {};
    // If fstat fails, the size is reported as 0 and the mapping's valid range is left as it is.
    if (::fstat(fd_, &st) != 0) return 0;
    const int64_t size = static_cast<int64_t>(st.st_size);
    if (map_) {
        // A file cut by another process must not be read through the mapping.
        mapValid_ = std::min(mapValid_, size);
        NoteExtent(size);
    }
    return size;
}

bool FileStream::SetSize(int64_t size)
{
    // Read-only streams and negative sizes fail without touching the file.
    if (!writable_ || size < 0) return false;
    int rc;
    do {
        rc = ::ftruncate(fd_, static_cast<off_t>(size));
    } while (rc != 0 && errno == EINTR);
    if (rc == 0 && map_) {
        mapValid_ = std::min(mapValid_, size);
        NoteExtent(size);
    }
    return rc == 0;
}

int64_t FileStream::ReadAt(int64_t offset, void* buffer, int64_t count)
{
    if (offset < 0 || count <= 0) return 0;
    // The range must lie wholly inside mapValid_. Writing the test as offset <= mapValid_ - count
    // keeps offset + count from overflowing.
    if (map_ && count <= mapValid_ && offset <= mapValid_ - count) {
        if (GuardedMappedCopy(buffer, map_ + offset, static_cast<size_t>(count))) return count;
        // The file was cut below what it held: learn its size, read plainly.
        mapValid_ = 0;
        Size();
    }
    return ReadPlainly(offset, buffer, count);
}

int64_t FileStream::ReadChunkAt(int64_t offset, void* buffer, int64_t count)
{
    if (offset < 0 || count <= 0) return 0;
    return ReadPlainly(offset, buffer, count);
}

int64_t FileStream::ReadPlainly(int64_t offset, void* buffer, int64_t count)
{
    int64_t done = 0;
    auto* p = static_cast<uint8_t*>(buffer);
    while (done < count) {
        const ssize_t n = ::pread(fd_, p + done, static_cast<size_t>(count - done), static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // A failure before any byte came is told from the end of the file.
        if (n < 0 && done == 0) return -1;
        // A zero read marks the end of the file. A failure after some bytes have come returns the
        // bytes read so far.
        if (n <= 0) break;
        done += n;
    }
    // Bytes actually read prove the file reaches this far, so mapped reads may serve them later.
    if (done > 0) NoteExtent(offset + done);
    return done;
}

int64_t FileStream::WriteAt(int64_t offset, const void* buffer, int64_t count)
{
    // Read-only streams, negative offsets and empty writes return 0 bytes written.
    if (!writable_ || offset < 0 || count <= 0) return 0;
    int64_t done = 0;
    const auto* p = static_cast<const uint8_t*>(buffer);
    while (done < count) {
        const ssize_t n =
            ::pwrite(fd_, p + done, static_cast<size_t>(count - done), static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // Any error ends the loop with a short count, which callers compare against count.
        if (n <= 0) break;
        done += n;
    }
    if (done > 0) NoteExtent(offset + done);
    return done;
}

bool FileStream::StillAt(const std::string& nativePath) const
{
    struct stat open {};
    struct stat named {};
    if (::fstat(fd_, &open) != 0 || ::stat(nativePath.c_str(), &named) != 0) return false;
    // A removed file keeps its inode while it is open but has no links left, so it no longer
    // counts as being at the path.
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino && open.st_nlink > 0;
}

LockResult FileStream::TryLockRange(uint64_t offset, uint64_t length)
{
    // Writable handles ask for write locks and read-only ones for read locks. F_OFD_SETLK never
    // waits.
    struct flock fl = RangeRequest(writable_ ? F_WRLCK : F_RDLCK, offset, length);
    if (LockControl(fd_, F_OFD_SETLK, fl) == 0) return LockResult::Locked;
    lastLockError_ = errno;
    // EAGAIN and EACCES both mean a conflicting lock. Any other errno gives Failed, and in both
    // cases the errno stays in lastLockError_.
    return (lastLockError_ == EAGAIN || lastLockError_ == EACCES) ? LockResult::Conflict : LockResult::Failed;
}

bool FileStream::FindConflictingLock(uint64_t offset, uint64_t length, uint64_t& heldOffset, uint64_t& heldLength)
{
    struct flock fl = RangeRequest(writable_ ? F_WRLCK : F_RDLCK, offset, length);
    // F_OFD_GETLK rewrites fl as the first conflicting lock, or sets l_type to F_UNLCK when none
    // conflicts. A failed call is also reported as no conflict.
    if (LockControl(fd_, F_OFD_GETLK, fl) != 0 || fl.l_type == F_UNLCK) return false;
    heldOffset = static_cast<uint64_t>(fl.l_start);
    heldLength = static_cast<uint64_t>(fl.l_len);
    return true;
}

bool FileStream::UnlockRange(uint64_t offset, uint64_t length)
{
    struct flock fl = RangeRequest(F_UNLCK, offset, length);
    if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return true;
    lastLockError_ = errno;
    return false;
}

void CreateEmptyFile(const std::string& nativePath)
{
    // Without O_TRUNC or O_EXCL, an existing file is opened and closed unchanged, and no lock is
    // taken.
    const int fd = ::open(nativePath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) throw FileOpenError(CreateErrorText(nativePath, std::strerror(errno)), ErrorKindOfErrno(errno));
    ::close(fd);
}

}  // namespace dbf
