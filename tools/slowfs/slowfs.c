// slowfs: a pass-through file system that delays every write (and optionally fsync and rename)
// so that the application's saves, opens and exports take long enough to be interrupted at any
// moment. Usage: slowfs SOURCE MOUNTPOINT [--write-ms=N] [--fsync-ms=N] [--rename-ms=N]
// [--read-ms=N] [--meta-ms=N (mkdir, create, link)] [--statfs-ms=N] [--hang] [--forget-removed]
// [--unreadable-removed] [--nfs-removed] [FUSE options]
// With --statfs-ms each question about the disk's room is answered that late (a network disk
// that answers slowly, or, with a long delay, not at all), or as soon as the mount goes.
// With --hang no call is ever answered (a disk that stopped responding): whatever touches the
// mount waits until it is unmounted (umount -l, or fusermount3 -u -z).
// With --forget-removed it behaves as a network mount does: a file removed (beneath the mount or
// through it) stays readable through a descriptor already open, but opening it again (also through
// /proc/self/fd) and fstat on it fail with ENOENT. With --unreadable-removed a removed file cannot
// be read through those descriptors either (EIO), as when the server of the mount let go of it.
// With --nfs-removed a file removed through the mount while open is kept, as NFS keeps it, under a
// hidden name ".nfs<hex>" in its folder until its last descriptor is closed: the folder lists it,
// its folder cannot be removed meanwhile (ENOTEMPTY), removing the hidden name fails (EBUSY), and
// the file stays readable, can be opened again through /proc/self/fd and answers fstat.
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE
#include <fuse.h>
#include <fuse_lowlevel.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

static struct {
    const char *source;
    int write_ms;
    int fsync_ms;
    int rename_ms;
    int read_ms;
    int meta_ms;
    int statfs_ms;
    int hang;
    int forget_removed;
    int unreadable_removed;
    int nfs_removed;
} settings = {NULL, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0};

static int source_fd = -1;

// The files open through the mount, by path: a file that vanished from beneath the mount (moved
// away in the source folder) while open is opened again through its open descriptor, as a local
// disk opens a deleted or moved file again through /proc/self/fd.
struct open_file {
    char *path;
    int fd;
    struct open_file *next;
};
static struct open_file *open_files = NULL;
static pthread_mutex_t open_files_lock = PTHREAD_MUTEX_INITIALIZER;

static void note_open(const char *path, int fd) {
    struct open_file *entry = malloc(sizeof *entry);
    if (!entry) return;
    entry->path = strdup(path);
    entry->fd = fd;
    pthread_mutex_lock(&open_files_lock);
    entry->next = open_files;
    open_files = entry;
    pthread_mutex_unlock(&open_files_lock);
}

static void forget_open(int fd) {
    pthread_mutex_lock(&open_files_lock);
    for (struct open_file **at = &open_files; *at; at = &(*at)->next) {
        if ((*at)->fd == fd) {
            struct open_file *gone = *at;
            *at = gone->next;
            free(gone->path);
            free(gone);
            break;
        }
    }
    pthread_mutex_unlock(&open_files_lock);
}

static int reopen_vanished(const char *path, int flags) {
    int fd = -1;
    pthread_mutex_lock(&open_files_lock);
    for (struct open_file *entry = open_files; entry; entry = entry->next) {
        if (strcmp(entry->path, path) == 0) {
            char link[64];
            snprintf(link, sizeof link, "/proc/self/fd/%d", entry->fd);
            fd = open(link, flags & ~(O_CREAT | O_EXCL | O_TRUNC));
            break;
        }
    }
    pthread_mutex_unlock(&open_files_lock);
    return fd;
}

// With --nfs-removed: the stand-in names FUSE gave the files removed through the mount while open,
// and the ".nfs" names those files are kept under in the source folder. FUSE goes on naming such a
// file by its stand-in (reads, fstat, the removal when its last descriptor is closed).
struct nfs_name {
    char *stand_in;   // as FUSE names it: "/folder/.fuse_hidden..."
    char *kept;       // in the source folder: "/folder/.nfs..."
    struct nfs_name *next;
};
static struct nfs_name *nfs_names = NULL;
static pthread_mutex_t nfs_names_lock = PTHREAD_MUTEX_INITIALIZER;

// The path in the source folder of `path`: the ".nfs" name of a stand-in, else `path` itself.
static const char *in_source(const char *path, char *buffer, size_t size) {
    const char *found = path;
    pthread_mutex_lock(&nfs_names_lock);
    for (struct nfs_name *entry = nfs_names; entry; entry = entry->next) {
        if (strcmp(entry->stand_in, path) == 0) {
            snprintf(buffer, size, "%s", entry->kept);
            found = buffer;
            break;
        }
    }
    pthread_mutex_unlock(&nfs_names_lock);
    return found;
}

// Whether `path` is the ".nfs" name of a file still open.
static int is_kept_nfs_name(const char *path) {
    int kept = 0;
    pthread_mutex_lock(&nfs_names_lock);
    for (struct nfs_name *entry = nfs_names; entry && !kept; entry = entry->next)
        kept = strcmp(entry->kept, path) == 0;
    pthread_mutex_unlock(&nfs_names_lock);
    return kept;
}

static void note_nfs_name(const char *stand_in, const char *kept) {
    struct nfs_name *entry = malloc(sizeof *entry);
    if (!entry) return;
    entry->stand_in = strdup(stand_in);
    entry->kept = strdup(kept);
    pthread_mutex_lock(&nfs_names_lock);
    entry->next = nfs_names;
    nfs_names = entry;
    pthread_mutex_unlock(&nfs_names_lock);
}

static void forget_nfs_name(const char *stand_in) {
    pthread_mutex_lock(&nfs_names_lock);
    for (struct nfs_name **at = &nfs_names; *at; at = &(*at)->next) {
        if (strcmp((*at)->stand_in, stand_in) == 0) {
            struct nfs_name *gone = *at;
            *at = gone->next;
            free(gone->stand_in);
            free(gone->kept);
            free(gone);
            break;
        }
    }
    pthread_mutex_unlock(&nfs_names_lock);
}

static void pause_ms(int ms) {
    if (ms <= 0) return;
    struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) == -1 && errno == EINTR) {}
}

// A mount that does not answer: every call waits for good.
static void hang_if_asked(void) {
    while (settings.hang) pause();
}

// Paths inside the source folder, relative to it ("." for the root).
static const char *relative(const char *path) {
    while (*path == '/') path++;
    return *path ? path : ".";
}

static int result(int r) { return r == -1 ? -errno : r; }

static void *slow_init(struct fuse_conn_info *conn, struct fuse_config *cfg) {
    (void)conn;
    cfg->use_ino = 1;
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    return NULL;
}

// Whether a file gone from beneath the mount while open is still found by its path, as a local disk
// finds a removed file through /proc/self/fd; a mount behaving as a network one does not.
static int finds_vanished(void) { return !settings.forget_removed && !settings.nfs_removed; }

static int stat_vanished(const char *path, struct stat *st) {
    int found = -1;
    pthread_mutex_lock(&open_files_lock);
    for (struct open_file *entry = open_files; entry; entry = entry->next) {
        if (strcmp(entry->path, path) == 0) {
            found = fstat(entry->fd, st);
            break;
        }
    }
    pthread_mutex_unlock(&open_files_lock);
    return found;
}

static int slow_getattr(const char *path, struct stat *st, struct fuse_file_info *fi) {
    hang_if_asked();
    // The kernel asks with the open file only when it reads (an fstat asks by path).
    if (fi) return result(fstat((int)fi->fh, st));
    if (path == NULL) return -ENOENT;
    char kept[PATH_MAX];
    const char *source = in_source(path, kept, sizeof kept);
    if (fstatat(source_fd, relative(source), st, AT_SYMLINK_NOFOLLOW) == 0) {
        // FUSE counts a file it hid one link short, as removed; NFS counts the ".nfs" name.
        if (source != path) st->st_nlink++;
        return 0;
    }
    if (errno == ENOENT && finds_vanished() && stat_vanished(path, st) == 0) return 0;
    return -errno;
}

static int slow_access(const char *path, int mask) {
    hang_if_asked();
    char kept[PATH_MAX];
    return result(faccessat(source_fd, relative(in_source(path, kept, sizeof kept)), mask, 0));
}

static int slow_readlink(const char *path, char *buf, size_t size) {
    hang_if_asked();
    ssize_t n = readlinkat(source_fd, relative(path), buf, size - 1);
    if (n == -1) return -errno;
    buf[n] = '\0';
    return 0;
}

static int slow_readdir(const char *path, void *buf, fuse_fill_dir_t fill, off_t offset,
                        struct fuse_file_info *fi, enum fuse_readdir_flags flags) {
    hang_if_asked();
    (void)offset; (void)fi; (void)flags;
    int fd = openat(source_fd, relative(path), O_RDONLY | O_DIRECTORY);
    if (fd == -1) return -errno;
    DIR *dir = fdopendir(fd);
    if (!dir) { close(fd); return -errno; }
    struct dirent *entry;
    while ((entry = readdir(dir)) != NULL) {
        struct stat st = {0};
        st.st_ino = entry->d_ino;
        st.st_mode = (mode_t)(DTTOIF(entry->d_type));
        if (fill(buf, entry->d_name, &st, 0, 0)) break;
    }
    closedir(dir);
    return 0;
}

static int slow_mkdir(const char *path, mode_t mode) {
    hang_if_asked();
    pause_ms(settings.meta_ms);
    return result(mkdirat(source_fd, relative(path), mode));
}

static int slow_unlink(const char *path) {
    hang_if_asked();
    char kept[PATH_MAX];
    const char *source = in_source(path, kept, sizeof kept);
    if (source != path) {
        // The last descriptor of a file kept under a ".nfs" name was closed: it goes now.
        int r = result(unlinkat(source_fd, relative(source), 0));
        forget_nfs_name(path);
        return r;
    }
    // A file kept under a ".nfs" name is busy while it is open, as on NFS.
    if (is_kept_nfs_name(path)) return -EBUSY;
    return result(unlinkat(source_fd, relative(path), 0));
}

static int slow_rmdir(const char *path) {
    hang_if_asked();
    return result(unlinkat(source_fd, relative(path), AT_REMOVEDIR));
}

static int slow_symlink(const char *target, const char *path) {
    hang_if_asked();
    return result(symlinkat(target, source_fd, relative(path)));
}

// The stand-in name FUSE hides a file under when it is removed through the mount while open.
static int is_hidden_stand_in(const char *path) {
    const char *name = strrchr(path, '/');
    return strncmp(name ? name + 1 : path, ".fuse_hidden", 12) == 0;
}

// A file removed through the mount while open, kept under a hidden ".nfs" name in its folder (as
// NFS keeps it: ".nfs", its file id and a count, in hexadecimal) instead of FUSE's stand-in name.
static int keep_as_nfs_name(const char *from, const char *stand_in) {
    static unsigned counter = 0;
    struct stat st;
    if (fstatat(source_fd, relative(from), &st, AT_SYMLINK_NOFOLLOW) == -1) return -errno;
    const char *slash = strrchr(from, '/');
    int folder = slash ? (int)(slash - from) : 0;
    char kept[PATH_MAX];
    for (;;) {
        unsigned count = __atomic_add_fetch(&counter, 1, __ATOMIC_RELAXED);
        if (snprintf(kept, sizeof kept, "%.*s/.nfs%016llx%08x", folder, from, (unsigned long long)st.st_ino, count)
            >= (int)sizeof kept)
            return -ENAMETOOLONG;
        if (renameat2(source_fd, relative(from), source_fd, relative(kept), RENAME_NOREPLACE) == 0) break;
        if (errno != EEXIST) return -errno;
    }
    note_nfs_name(stand_in, kept);
    return 0;
}

static int slow_rename(const char *from, const char *to, unsigned int flags) {
    hang_if_asked();
    pause_ms(settings.rename_ms);
    if (settings.nfs_removed && is_hidden_stand_in(to))
        return keep_as_nfs_name(from, to);
    // Removed for good instead, as the server of a network mount removes it: the open descriptors
    // still read it, and the stand-in name names nothing.
    if (settings.forget_removed && is_hidden_stand_in(to))
        return result(unlinkat(source_fd, relative(from), 0));
    return result(renameat2(source_fd, relative(from), source_fd, relative(to), flags));
}

static int slow_link(const char *from, const char *to) {
    hang_if_asked();
    pause_ms(settings.meta_ms);
    return result(linkat(source_fd, relative(from), source_fd, relative(to), 0));
}

static int slow_chmod(const char *path, mode_t mode, struct fuse_file_info *fi) {
    hang_if_asked();
    if (fi) return result(fchmod((int)fi->fh, mode));
    char kept[PATH_MAX];
    return result(fchmodat(source_fd, relative(in_source(path, kept, sizeof kept)), mode, 0));
}

static int slow_chown(const char *path, uid_t uid, gid_t gid, struct fuse_file_info *fi) {
    hang_if_asked();
    if (fi) return result(fchown((int)fi->fh, uid, gid));
    char kept[PATH_MAX];
    return result(fchownat(source_fd, relative(in_source(path, kept, sizeof kept)), uid, gid, AT_SYMLINK_NOFOLLOW));
}

static int slow_truncate(const char *path, off_t size, struct fuse_file_info *fi) {
    hang_if_asked();
    pause_ms(settings.write_ms);
    if (fi) return result(ftruncate((int)fi->fh, size));
    char kept[PATH_MAX];
    int fd = openat(source_fd, relative(in_source(path, kept, sizeof kept)), O_WRONLY);
    if (fd == -1) return -errno;
    int r = result(ftruncate(fd, size));
    close(fd);
    return r;
}

static int slow_utimens(const char *path, const struct timespec tv[2], struct fuse_file_info *fi) {
    hang_if_asked();
    if (fi) return result(futimens((int)fi->fh, tv));
    char kept[PATH_MAX];
    return result(utimensat(source_fd, relative(in_source(path, kept, sizeof kept)), tv, AT_SYMLINK_NOFOLLOW));
}

static int slow_create(const char *path, mode_t mode, struct fuse_file_info *fi) {
    hang_if_asked();
    pause_ms(settings.meta_ms);
    int fd = openat(source_fd, relative(path), fi->flags, mode);
    if (fd == -1) return -errno;
    fi->fh = (uint64_t)fd;
    // Every read asks the file system (none comes from the kernel's cache), so that a removed file fails to read.
    if (settings.unreadable_removed) fi->direct_io = 1;
    note_open(path, fd);
    return 0;
}

static int slow_open(const char *path, struct fuse_file_info *fi) {
    hang_if_asked();
    char kept[PATH_MAX];
    int fd = openat(source_fd, relative(in_source(path, kept, sizeof kept)), fi->flags);
    if (fd == -1 && errno == ENOENT && finds_vanished()) fd = reopen_vanished(path, fi->flags);
    if (fd == -1) return -errno;
    fi->fh = (uint64_t)fd;
    // Every read asks the file system (none comes from the kernel's cache), so that a removed file fails to read.
    if (settings.unreadable_removed) fi->direct_io = 1;
    note_open(path, fd);
    return 0;
}

static int slow_read(const char *path, char *buf, size_t size, off_t offset,
                     struct fuse_file_info *fi) {
    hang_if_asked();
    (void)path;
    pause_ms(settings.read_ms);
    struct stat st;
    if (settings.unreadable_removed && fstat((int)fi->fh, &st) == 0 && st.st_nlink == 0) return -EIO;
    ssize_t n = pread((int)fi->fh, buf, size, offset);
    return n == -1 ? -errno : (int)n;
}

static int slow_write(const char *path, const char *buf, size_t size, off_t offset,
                      struct fuse_file_info *fi) {
    hang_if_asked();
    (void)path;
    pause_ms(settings.write_ms);
    ssize_t n = pwrite((int)fi->fh, buf, size, offset);
    return n == -1 ? -errno : (int)n;
}

// Waits `ms`, or until the mount goes (unmounted: the session ends), so that a long delay does not
// hold the file system's end.
static void pause_while_mounted(int ms) {
    struct fuse *fs = fuse_get_context()->fuse;
    struct fuse_session *session = fs ? fuse_get_session(fs) : NULL;
    for (int left = ms; left > 0; left -= 50) {
        if (session && fuse_session_exited(session)) return;
        pause_ms(left < 50 ? left : 50);
    }
}

static int slow_statfs(const char *path, struct statvfs *st) {
    hang_if_asked();
    (void)path;
    pause_while_mounted(settings.statfs_ms);
    return result(fstatvfs(source_fd, st));
}

static int slow_release(const char *path, struct fuse_file_info *fi) {
    hang_if_asked();
    (void)path;
    forget_open((int)fi->fh);
    close((int)fi->fh);
    return 0;
}

static int slow_fsync(const char *path, int datasync, struct fuse_file_info *fi) {
    hang_if_asked();
    (void)path;
    pause_ms(settings.fsync_ms);
    return result(datasync ? fdatasync((int)fi->fh) : fsync((int)fi->fh));
}

static int slow_opendir(const char *path, struct fuse_file_info *fi) {
    hang_if_asked();
    int fd = openat(source_fd, relative(path), O_RDONLY | O_DIRECTORY);
    if (fd == -1) return -errno;
    close(fd);
    fi->fh = 0;
    return 0;
}

static int slow_fsyncdir(const char *path, int datasync, struct fuse_file_info *fi) {
    hang_if_asked();
    (void)fi;
    pause_ms(settings.fsync_ms);
    int fd = openat(source_fd, relative(path), O_RDONLY | O_DIRECTORY);
    if (fd == -1) return -errno;
    int r = result(datasync ? fdatasync(fd) : fsync(fd));
    close(fd);
    return r;
}

static const struct fuse_operations operations = {
    .init = slow_init,
    .getattr = slow_getattr,
    .access = slow_access,
    .readlink = slow_readlink,
    .opendir = slow_opendir,
    .readdir = slow_readdir,
    .mkdir = slow_mkdir,
    .symlink = slow_symlink,
    .unlink = slow_unlink,
    .rmdir = slow_rmdir,
    .rename = slow_rename,
    .link = slow_link,
    .chmod = slow_chmod,
    .chown = slow_chown,
    .truncate = slow_truncate,
    .utimens = slow_utimens,
    .create = slow_create,
    .open = slow_open,
    .read = slow_read,
    .write = slow_write,
    .statfs = slow_statfs,
    .release = slow_release,
    .fsync = slow_fsync,
    .fsyncdir = slow_fsyncdir,
};

#define OPTION(text, field) {text, offsetof(struct options, field), 1}
struct options {
    int write_ms;
    int fsync_ms;
    int rename_ms;
    int read_ms;
    int meta_ms;
    int statfs_ms;
    int hang;
    int forget_removed;
    int unreadable_removed;
    int nfs_removed;
};
static const struct fuse_opt option_spec[] = {
    OPTION("--write-ms=%d", write_ms),
    OPTION("--fsync-ms=%d", fsync_ms),
    OPTION("--rename-ms=%d", rename_ms),
    OPTION("--read-ms=%d", read_ms),
    OPTION("--meta-ms=%d", meta_ms),
    OPTION("--statfs-ms=%d", statfs_ms),
    OPTION("--hang", hang),
    OPTION("--forget-removed", forget_removed),
    OPTION("--unreadable-removed", unreadable_removed),
    OPTION("--nfs-removed", nfs_removed),
    FUSE_OPT_END,
};

static int take_source(void *data, const char *arg, int key, struct fuse_args *outargs) {
    (void)data; (void)outargs;
    if (key == FUSE_OPT_KEY_NONOPT && settings.source == NULL) {
        settings.source = strdup(arg);
        return 0;  // consumed: the next one is the mount point
    }
    return 1;
}

int main(int argc, char *argv[]) {
    struct fuse_args args = FUSE_ARGS_INIT(argc, argv);
    struct options opts = {5, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (fuse_opt_parse(&args, &opts, option_spec, take_source) == -1) return 1;
    if (settings.source == NULL) {
        fprintf(stderr, "usage: %s SOURCE MOUNTPOINT [--write-ms=N] [--fsync-ms=N] "
                        "[--rename-ms=N] [--read-ms=N] [--meta-ms=N] [--statfs-ms=N] [--hang] [--forget-removed] [--unreadable-removed] [--nfs-removed] [FUSE options]\n", argv[0]);
        return 1;
    }
    if (opts.nfs_removed && opts.forget_removed) {
        fprintf(stderr, "%s: --nfs-removed keeps a removed file that --forget-removed forgets: choose one\n", argv[0]);
        return 1;
    }
    settings.write_ms = opts.write_ms;
    settings.fsync_ms = opts.fsync_ms;
    settings.rename_ms = opts.rename_ms;
    settings.read_ms = opts.read_ms;
    settings.meta_ms = opts.meta_ms;
    settings.statfs_ms = opts.statfs_ms;
    settings.hang = opts.hang;
    settings.forget_removed = opts.forget_removed;
    settings.unreadable_removed = opts.unreadable_removed;
    settings.nfs_removed = opts.nfs_removed;
    char resolved[PATH_MAX];
    if (!realpath(settings.source, resolved)) { perror(settings.source); return 1; }
    source_fd = open(resolved, O_RDONLY | O_DIRECTORY);
    if (source_fd == -1) { perror(resolved); return 1; }
    umask(0);
    int status = fuse_main(args.argc, args.argv, &operations, NULL);
    fuse_opt_free_args(&args);
    return status;
}
