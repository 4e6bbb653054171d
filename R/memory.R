# How much memory the routines may take and how much this process can
# still allocate: the working-memory budget of the blocks, and what Linux
# says of the free memory, the address-space limit and the control groups.
# The checks that stop before a large allocation are in checks.R.

# The working memory the routines may take for their blocks, chunks and
# tables, in bytes: options(trovaMet.working_memory =) in MB, 64 by
# default. Results never depend on it. Read where the routines run, as
# the threads are.
working_memory <- function() option("trovaMet.working_memory") * 2^20

# The files of Linux that say how much memory this process may take; the
# tests name fixtures instead.
memory_files <- function(meminfo = "/proc/meminfo", limits = "/proc/self/limits",
                         status = "/proc/self/status", cgroup = "/proc/self/cgroup",
                         cgroup_root = "/sys/fs/cgroup") {
  list(meminfo = meminfo, limits = limits, status = status, cgroup = cgroup,
       cgroup_root = cgroup_root)
}

# Bytes of memory this process can still allocate, or NA when the system
# does not say: the smallest of the machine's MemAvailable, the room left
# under the address-space limit (ulimit -v) and that left under the memory
# limit of each control group the process is in (v2 and v1, each level up
# to the root, for a container's limit is often set above the process's
# own group).
available_memory <- function(files = memory_files()) {
  kib <- function(file, key) {
    line <- grep(paste0("^", key, ":"), read_lines(file), value = TRUE)
    if (length(line) != 1) return(NA_real_)
    1024 * as.double(sub(paste0("^", key, ":[[:space:]]*([0-9]+).*$"), "\\1", line))
  }
  room <- c(kib(files$meminfo, "MemAvailable"), address_room(files, kib),
            cgroup_room(files$cgroup, files$cgroup_root))
  room <- room[!is.na(room)]
  if (length(room) == 0) NA_real_ else min(room)
}

# The soft RLIMIT_AS less what the process maps already.
address_room <- function(files, kib) {
  line <- grep("^Max address space", read_lines(files$limits), value = TRUE)
  if (length(line) != 1) return(NA_real_)
  soft <- strsplit(trimws(line), "[[:space:]]+")[[1]][4]
  if (is.na(soft) || !grepl("^[0-9]+$", soft)) return(NA_real_)   # "unlimited"
  used <- kib(files$status, "VmSize")
  as.double(soft) - if (is.na(used)) 0 else used
}

# The least room under the memory limits of the control groups of this
# process: memory.max less memory.current (v2, "max" is no limit), and
# memory.limit_in_bytes less memory.usage_in_bytes (v1, where no limit
# reads as about 2^63). Groups whose files are not there are passed over.
cgroup_room <- function(cgroup, root) {
  lines <- read_lines(cgroup)
  parts <- regmatches(lines, regexec("^([0-9]+):([^:]*):(.*)$", lines))
  room <- NA_real_
  for (p in parts) {
    if (length(p) != 4) next
    v2 <- p[3] == ""
    if (!v2 && !("memory" %in% strsplit(p[3], ",")[[1]])) next
    bases <- if (v2) c(root, file.path(root, "unified")) else file.path(root, "memory")
    files <- if (v2) c("memory.max", "memory.current") else
      c("memory.limit_in_bytes", "memory.usage_in_bytes")
    for (dir in c(outer(bases, group_and_parents(p[4]), paste0))) {
      limit <- read_number(file.path(dir, files[1]))
      if (is.na(limit) || limit >= 2^62) next
      used <- read_number(file.path(dir, files[2]))
      room <- min(room, limit - if (is.na(used)) 0 else used, na.rm = TRUE)
    }
  }
  room
}

# "/a/b" gives "/a/b", "/a" and "" (the root, as a suffix of the mount).
group_and_parents <- function(path) {
  path <- sub("/+$", "", path)
  out <- path
  while (nzchar(path)) {
    path <- sub("/[^/]*$", "", path)
    out <- c(out, path)
  }
  out
}

read_number <- function(file) {
  line <- read_lines(file)
  if (length(line) < 1 || !grepl("^[0-9]+$", line[1])) return(NA_real_)
  as.double(line[1])
}

read_lines <- function(file) {
  if (!file.exists(file)) return(character(0))
  tryCatch(readLines(file, warn = FALSE), error = function(e) character(0))
}
