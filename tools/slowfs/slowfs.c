// slowfs: a pass-through file system that delays every write (and optionally fsync and rename)
// so that the application's saves, opens and exports take long enough to be interrupted at any
// moment. Usage: slowfs SOURCE MOUNTPOINT [--write-ms=N] [--fsync-ms=N] [--rename-ms=N]
// [--read-ms=N] [--meta-ms=N (mkdir, create, link)] [--hang] [--forget-removed]
// [--unreadable-removed] [FUSE options]
// With --hang no call is ever answered (a disk that stopped responding): whatever touches the
// mount waits until it is unmounted (umount -l, or fusermount3 -u -z).
// With --forget-removed it behaves as a network mount does: a file removed (beneath the mount or
// through it) stays readable through a descriptor already open, but opening it again (also through
// /proc/self/fd) and fstat on it fail with ENOENT. With --unreadable-removed a removed file cannot
// be read through those descriptors either (EIO), as when the server of the mount let go of it.
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE
#include <fuse.h>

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
    int hang;
    int forget_removed;
    int unreadable_removed;
} settings = {NULL, 5, 0, 0, 0, 0, 0, 0, 0};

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
    if (fstatat(source_fd, relative(path), st, AT_SYMLINK_NOFOLLOW) == 0) return 0;
    if (errno == ENOENT && !settings.forget_removed && stat_vanished(path, st) == 0) return 0;
    return -errno;
}

static int slow_access(const char *path, int mask) {
    hang_if_asked();
    return result(faccessat(source_fd, relative(path), mask, 0));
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
    hang_if_asked(); return result(unlinkat(source_fd, relative(path), 0)); }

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

static int slow_rename(const char *from, const char *to, unsigned int flags) {
    hang_if_asked();
    pause_ms(settings.rename_ms);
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
    return result(fchmodat(source_fd, relative(path), mode, 0));
}

static int slow_chown(const char *path, uid_t uid, gid_t gid, struct fuse_file_info *fi) {
    hang_if_asked();
    if (fi) return result(fchown((int)fi->fh, uid, gid));
    return result(fchownat(source_fd, relative(path), uid, gid, AT_SYMLINK_NOFOLLOW));
}

static int slow_truncate(const char *path, off_t size, struct fuse_file_info *fi) {
    hang_if_asked();
    pause_ms(settings.write_ms);
    if (fi) return result(ftruncate((int)fi->fh, size));
    int fd = openat(source_fd, relative(path), O_WRONLY);
    if (fd == -1) return -errno;
    int r = result(ftruncate(fd, size));
    close(fd);
    return r;
}

static int slow_utimens(const char *path, const struct timespec tv[2], struct fuse_file_info *fi) {
    hang_if_asked();
    if (fi) return result(futimens((int)fi->fh, tv));
    return result(utimensat(source_fd, relative(path), tv, AT_SYMLINK_NOFOLLOW));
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
    int fd = openat(source_fd, relative(path), fi->flags);
    if (fd == -1 && errno == ENOENT && !settings.forget_removed) fd = reopen_vanished(path, fi->flags);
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

static int slow_statfs(const char *path, struct statvfs *st) {
    hang_if_asked();
    (void)path;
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
    int hang;
    int forget_removed;
    int unreadable_removed;
};
static const struct fuse_opt option_spec[] = {
    OPTION("--write-ms=%d", write_ms),
    OPTION("--fsync-ms=%d", fsync_ms),
    OPTION("--rename-ms=%d", rename_ms),
    OPTION("--read-ms=%d", read_ms),
    OPTION("--meta-ms=%d", meta_ms),
    OPTION("--hang", hang),
    OPTION("--forget-removed", forget_removed),
    OPTION("--unreadable-removed", unreadable_removed),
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
    struct options opts = {5, 0, 0, 0, 0, 0, 0, 0};
    if (fuse_opt_parse(&args, &opts, option_spec, take_source) == -1) return 1;
    if (settings.source == NULL) {
        fprintf(stderr, "usage: %s SOURCE MOUNTPOINT [--write-ms=N] [--fsync-ms=N] "
                        "[--rename-ms=N] [--read-ms=N] [--meta-ms=N] [--hang] [--forget-removed] [--unreadable-removed] [FUSE options]\n", argv[0]);
        return 1;
    }
    settings.write_ms = opts.write_ms;
    settings.fsync_ms = opts.fsync_ms;
    settings.rename_ms = opts.rename_ms;
    settings.read_ms = opts.read_ms;
    settings.meta_ms = opts.meta_ms;
    settings.hang = opts.hang;
    settings.forget_removed = opts.forget_removed;
    settings.unreadable_removed = opts.unreadable_removed;
    char resolved[PATH_MAX];
    if (!realpath(settings.source, resolved)) { perror(settings.source); return 1; }
    source_fd = open(resolved, O_RDONLY | O_DIRECTORY);
    if (source_fd == -1) { perror(resolved); return 1; }
    umask(0);
    int status = fuse_main(args.argc, args.argv, &operations, NULL);
    fuse_opt_free_args(&args);
    return status;
}
