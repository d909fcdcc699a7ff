// SPDX-License-Identifier: Apache-2.0
/*
 * The benchmark's floor: a program that makes the report's system calls for
 * the benchmark's worlds, in the report's order, and writes the report's
 * bytes (plain text, standard output not a terminal), with as little work
 * in user space as that allows. Timing vethdiag against it shows what the
 * report costs beyond the system calls it has to make.
 *
 * bench/run.sh builds it with the package's compiler flags, those that
 * dpkg-buildflags gives debian/rules (hardening, bind-now):
 *
 *   cc -std=c11 $CPPFLAGS $CFLAGS -Wall -Wextra -Werror $LDFLAGS -o floor bench/floor.c
 *
 * What it mirrors, call for call:
 *   - the standard descriptors checked (fcntl F_GETFD on 0, 1, 2) and
 *     SIGPIPE set to its default and unblocked;
 *   - the starting namespace opened as /proc/thread-self/ns/net;
 *   - one NETLINK_ROUTE socket per query: socket (raw, close-on-exec,
 *     non-blocking), bind, connect to the kernel, sendto, getsockname,
 *     recvfrom with MSG_TRUNC into one 64 KiB buffer until the reply ends
 *     (poll only when the kernel has nothing queued), close;
 *   - the link dump, then one TCGETS test of standard output before the
 *     first line (the colour profile and the escaping of names share it);
 *   - per link its line and an address dump (the whole dump, this link's
 *     addresses picked out);
 *   - per veth a listing of /var/run/netns (openat, getdents64 into
 *     a 32 KiB buffer, fstatat of each entry without following links,
 *     close), the entries in name order, before the run's first visit one
 *     setns into the starting namespace, then per entry the open of a
 *     namespace file (open with O_PATH, fstatfs for the namespace file
 *     system, the open for reading through /proc/thread-self/fd, close of
 *     the O_PATH descriptor), setns, link dump, the namespace-id query when
 *     a candidate peer carries a link namespace id, close and setns back,
 *     up to the entry holding the peer;
 *   - in the peer's namespace an address dump for the peer and for each
 *     interface, the route dump and one link lookup per route;
 *   - the main table's routes with one link lookup each.
 * Each line is formed on the stack and written with one write. Every
 * payload is checked as the report must check it, whether it is kept or
 * not: each attribute list walked to its end (one that does not fit fails
 * the query), and each value the report reads of the right size (a link's
 * name, numbers and hardware address, every address of an address dump,
 * a main-table route's numbers, addresses and metrics).
 *
 * It is specialised to the benchmark's worlds: no retry of an interrupted
 * dump, no growth of the receive buffer, a fixed bound on links, routes
 * and entries, and error texts from strerror alone.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/if_link.h>
#include <linux/magic.h>
#include <linux/net_namespace.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <termios.h>
#include <unistd.h>

#define NETNS_DIR "/var/run/netns/"
#define MAX_MAIN_LINKS 4096
#define MAX_VISIT_LINKS 256
#define MAX_ROUTES 4096
#define MAX_ADDRESSES 64
#define MAX_ENTRIES 8192
#define WAIT_MS 60000

/* ------------------------------------------------------------- output */

static void out(const char *text, size_t length) {
  while (length > 0) {
    ssize_t n = write(STDOUT_FILENO, text, length);
    if (n > 0) {
      text += n;
      length -= (size_t)n;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      struct pollfd p = {STDOUT_FILENO, POLLOUT, 0};
      if (poll(&p, 1, -1) < 0 && errno != EINTR) return;
    } else {
      return;
    }
  }
}

static char *put(char *p, const char *s, size_t n) {
  memcpy(p, s, n);
  return p + n;
}

#define PUT(p, literal) put((p), (literal), sizeof(literal) - 1)

static char *put_spaces(char *p, int n) {
  memset(p, ' ', (size_t)n);
  return p + n;
}

static char *put_u32(char *p, uint32_t v) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = (char)('0' + v % 10);
    v /= 10;
  } while (v);
  while (n) *p++ = digits[--n];
  return p;
}

static char *put_ipv4(char *p, const uint8_t *a) {
  for (int i = 0; i < 4; i++) {
    if (i) *p++ = '.';
    p = put_u32(p, a[i]);
  }
  return p;
}

static char *put_mac(char *p, const uint8_t *a, size_t n) {
  static const char hex[] = "0123456789abcdef";
  for (size_t i = 0; i < n; i++) {
    if (i) *p++ = ':';
    *p++ = hex[a[i] >> 4];
    *p++ = hex[a[i] & 15];
  }
  return p;
}

static void error_line(const char *prefix, int error) {
  char line[512], *p = line;
  const char *text = strerror(error);
  size_t n = strlen(text);
  if (n > 200) n = 200;
  p = put(p, prefix, strlen(prefix));
  char *first = p;
  p = put(p, text, n);
  if (n && *first >= 'A' && *first <= 'Z') *first = (char)(*first - 'A' + 'a');
  *p++ = '\n';
  out(line, (size_t)(p - line));
}

/* ---------------------------------------------------- routing netlink */

static uint8_t rbuf[65536] __attribute__((aligned(8)));
static uint32_t seq;

/* Takes one reply payload; returns nonzero to be given the next one. */
typedef int (*take_fn)(const struct nlmsghdr *h, void *ctx);

static int wait_ready(int fd, short events) {
  struct pollfd p = {fd, events, 0};
  for (;;) {
    int r = poll(&p, 1, WAIT_MS);
    if (r > 0) return 1;
    if (r == 0 || errno != EINTR) return 0;
  }
}

/* One exchange on a fresh socket; 0 on success, else -1 or an error
   number from the kernel. */
static int rtnl(struct nlmsghdr *request, uint16_t accepted, take_fn take, void *ctx) {
  struct sockaddr_nl kernel = {.nl_family = AF_NETLINK};
  struct sockaddr_nl own = {0};
  socklen_t own_length = sizeof own;
  int rc = -1, more = 1;
  request->nlmsg_seq = ++seq;
  int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (fd < 0) return -1;
  if (bind(fd, (struct sockaddr *)&kernel, sizeof kernel) != 0) goto done;
  if (connect(fd, (struct sockaddr *)&kernel, sizeof kernel) != 0) goto done;
  while (sendto(fd, request, request->nlmsg_len, 0, (struct sockaddr *)&kernel, sizeof kernel) < 0) {
    if (errno == EINTR) continue;
    if (errno != EAGAIN || !wait_ready(fd, POLLOUT)) goto done;
  }
  if (getsockname(fd, (struct sockaddr *)&own, &own_length) != 0) goto done;
  for (;;) {
    struct sockaddr_nl from;
    socklen_t from_length = sizeof from;
    ssize_t n = recvfrom(fd, rbuf, sizeof rbuf, MSG_TRUNC, (struct sockaddr *)&from, &from_length);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN && wait_ready(fd, POLLIN)) continue;
      goto done;
    }
    if ((size_t)n > sizeof rbuf || (size_t)n < sizeof(struct nlmsghdr) || from.nl_pid != 0) goto done;
    int left = (int)n;
    for (const struct nlmsghdr *h = (const void *)rbuf; NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
      if (h->nlmsg_seq != seq) goto done;
      if (h->nlmsg_pid != own.nl_pid) continue;
      if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
        int32_t code = 0;
        if (h->nlmsg_len >= NLMSG_LENGTH(sizeof code)) memcpy(&code, NLMSG_DATA(h), sizeof code);
        rc = -code;
        goto done;
      }
      if (accepted && h->nlmsg_type != accepted) continue;
      if (more) more = take(h, ctx);
      if (!(h->nlmsg_flags & NLM_F_MULTI)) {
        rc = 0;
        goto done;
      }
    }
    if (left != 0) goto done;
  }
done:
  close(fd);
  return rc;
}

/* Attributes walked in place, one bounds check each. The walk stops at a
   header whose length does not fit; LIST_WHOLE(length) after it says that
   it reached the end, as a well-formed list does (a remainder under one
   header is padding). */
#define FOR_ATTRIBUTES(a, start, length)                                             \
  for (const struct rtattr *a = (const void *)(start); (length) >= (int)sizeof *a && \
                                                       a->rta_len >= sizeof *a &&    \
                                                       (int)a->rta_len <= (length);  \
       (length) -= RTA_ALIGN(a->rta_len), a = (const void *)((const uint8_t *)a + RTA_ALIGN(a->rta_len)))
#define LIST_WHOLE(length) ((length) < (int)sizeof(struct rtattr))

/* ------------------------------------------------------------- links */

struct link {
  int32_t index;
  uint32_t flags, mtu, parent;
  int32_t netns_id;
  uint8_t has_netns_id, veth, mac_length, name_length;
  uint8_t mac[32];
  char name[IFNAMSIZ];
};

struct link_list {
  struct link *v;
  int count, cap, failed;
};

/* A name needs at least its terminating byte. */
static int copy_name(char *name, uint8_t *length, const struct rtattr *a) {
  const char *s = RTA_DATA(a);
  size_t max = RTA_PAYLOAD(a);
  if (max == 0) return 0;
  size_t n = strnlen(s, max < IFNAMSIZ ? max : IFNAMSIZ - 1);
  memcpy(name, s, n);
  *length = (uint8_t)n;
  return 1;
}

static int copy_u32(uint32_t *field, const struct rtattr *a) {
  if (RTA_PAYLOAD(a) < 4) return 0;
  memcpy(field, RTA_DATA(a), 4);
  return 1;
}

static int read_kind(struct link *k, const struct rtattr *info) {
  int inner = (int)RTA_PAYLOAD(info);
  FOR_ATTRIBUTES(i, RTA_DATA(info), inner) {
    if (i->rta_type != IFLA_INFO_KIND) continue;
    if (RTA_PAYLOAD(i) == 0) return 0;
    k->veth = RTA_PAYLOAD(i) >= 4 && memcmp(RTA_DATA(i), "veth", 4) == 0 &&
              (RTA_PAYLOAD(i) == 4 || ((const char *)RTA_DATA(i))[4] == 0);
  }
  return LIST_WHOLE(inner);
}

/* Every attribute the report reads is checked as it must be: a value too
   short or too long for its field, or a list that does not fit, fails the
   whole payload. */
static int decode_link(const struct nlmsghdr *h, struct link *k) {
  if (h->nlmsg_len < NLMSG_LENGTH(sizeof(struct ifinfomsg))) return 0;
  const struct ifinfomsg *ifi = NLMSG_DATA(h);
  memset(k, 0, offsetof(struct link, mac));
  k->index = ifi->ifi_index;
  k->flags = ifi->ifi_flags;
  int left = (int)(h->nlmsg_len - NLMSG_LENGTH(sizeof *ifi));
  FOR_ATTRIBUTES(a, IFLA_RTA(ifi), left) {
    int ok = 1;
    switch (a->rta_type) {
      case IFLA_ADDRESS: {
        size_t n = RTA_PAYLOAD(a);
        const uint8_t *b = RTA_DATA(a);
        size_t i = 0;
        while (i < n && b[i] == 0) i++;
        ok = n <= sizeof k->mac;
        if (ok && i < n) {
          memcpy(k->mac, b, n);
          k->mac_length = (uint8_t)n;
        }
        break;
      }
      case IFLA_IFNAME:
        ok = copy_name(k->name, &k->name_length, a);
        break;
      case IFLA_MTU:
        ok = copy_u32(&k->mtu, a);
        break;
      case IFLA_LINK:
        ok = copy_u32(&k->parent, a);
        break;
      case IFLA_LINK_NETNSID:
        ok = copy_u32((uint32_t *)&k->netns_id, a);
        k->has_netns_id = 1;
        break;
      case IFLA_LINKINFO:
        ok = read_kind(k, a);
        break;
    }
    if (!ok) return 0;
  }
  return LIST_WHOLE(left);
}

static int take_link(const struct nlmsghdr *h, void *ctx) {
  struct link_list *list = ctx;
  if (list->count == list->cap || !decode_link(h, &list->v[list->count])) {
    list->failed = 1;
    return 0;
  }
  list->count++;
  return 1;
}

struct link_request {
  struct nlmsghdr h;
  struct ifinfomsg ifi;
  struct rtattr mask_header;
  uint32_t mask;
};

static int list_links(struct link_list *list) {
  struct link_request r = {
      .h = {sizeof r, RTM_GETLINK, NLM_F_REQUEST | NLM_F_DUMP, 0, 0},
      .mask_header = {RTA_LENGTH(4), IFLA_EXT_MASK},
      .mask = RTEXT_FILTER_VF,
  };
  list->count = 0;
  list->failed = 0;
  int rc = rtnl(&r.h, RTM_NEWLINK, take_link, list);
  return rc != 0 ? rc : list->failed ? -1 : 0;
}

struct found_name {
  int count, failed;
  struct link link;
};

/* The reply is counted; its first link decoded whole, as in the dump. */
static int take_name(const struct nlmsghdr *h, void *ctx) {
  struct found_name *f = ctx;
  if (f->count++ == 0) f->failed = !decode_link(h, &f->link);
  return 1;
}

/* The name of link `index`, or 0 when the lookup fails. */
static const struct found_name *link_name(uint32_t index, struct found_name *f) {
  struct link_request r = {
      .h = {sizeof r, RTM_GETLINK, NLM_F_REQUEST | NLM_F_ACK, 0, 0},
      .ifi = {.ifi_index = (int)index},
      .mask_header = {RTA_LENGTH(4), IFLA_EXT_MASK},
      .mask = RTEXT_FILTER_VF,
  };
  f->count = 0;
  f->failed = 0;
  if (rtnl(&r.h, 0, take_name, f) != 0 || f->count != 1 || f->failed) return 0;
  return f;
}

/* --------------------------------------------------------- addresses */

struct address {
  uint8_t a[4];
  uint8_t prefix;
};

struct address_list {
  int32_t index;
  int count, failed;
  struct address v[MAX_ADDRESSES];
};

/* Every payload of the dump is checked, every link's: the attribute list
   whole, an IPv4 address of 4 bytes and a prefix of at most 32. Only this
   link's addresses are kept. */
static int take_address(const struct nlmsghdr *h, void *ctx) {
  struct address_list *list = ctx;
  if (h->nlmsg_len < NLMSG_LENGTH(sizeof(struct ifaddrmsg))) goto malformed;
  const struct ifaddrmsg *ifa = NLMSG_DATA(h);
  size_t width = ifa->ifa_family == AF_INET ? 4 : 16;
  if (ifa->ifa_family == AF_INET && ifa->ifa_prefixlen > 32) goto malformed;
  const uint8_t *address = 0, *local = 0;
  int left = (int)(h->nlmsg_len - NLMSG_LENGTH(sizeof *ifa));
  FOR_ATTRIBUTES(a, IFA_RTA(ifa), left) {
    if (a->rta_type != IFA_ADDRESS && a->rta_type != IFA_LOCAL) continue;
    size_t n = RTA_PAYLOAD(a);
    if (ifa->ifa_family == AF_INET ? n != width : n > width) goto malformed;
    if (a->rta_type == IFA_ADDRESS) address = RTA_DATA(a);
    if (a->rta_type == IFA_LOCAL) local = RTA_DATA(a);
  }
  if (!LIST_WHOLE(left)) goto malformed;
  if ((int32_t)ifa->ifa_index != list->index || ifa->ifa_family != AF_INET ||
      list->count == MAX_ADDRESSES)
    return 1;
  struct address *k = &list->v[list->count];
  if (local && (!address || memcmp(address, local, 4) != 0)) {
    memcpy(k->a, local, 4);
    k->prefix = 32;
  } else if (address) {
    memcpy(k->a, address, 4);
    k->prefix = ifa->ifa_prefixlen;
  } else {
    return 1;
  }
  list->count++;
  return 1;
malformed:
  list->failed = 1;
  return 0;
}

static void write_addresses(int32_t index, int indent) {
  struct {
    struct nlmsghdr h;
    struct ifaddrmsg ifa;
  } r = {.h = {sizeof r, RTM_GETADDR, NLM_F_REQUEST | NLM_F_DUMP, 0, 0},
         .ifa = {.ifa_family = AF_INET}};
  struct address_list list;
  list.index = index;
  list.count = 0;
  list.failed = 0;
  if (rtnl(&r.h, RTM_NEWADDR, take_address, &list) != 0 || list.failed) return;
  for (int i = 0; i < list.count; i++) {
    char line[64], *p = put_spaces(line, indent);
    p = put_ipv4(p, list.v[i].a);
    *p++ = '/';
    p = put_u32(p, list.v[i].prefix);
    *p++ = '\n';
    out(line, (size_t)(p - line));
  }
}

/* ------------------------------------------------------------ routes */

struct route {
  uint8_t destination[4], gateway[4], source[4];
  uint8_t prefix, has_gateway, has_source;
  uint32_t oif;
};

static struct route routes[MAX_ROUTES];

struct route_list {
  struct route *v;
  int count, failed;
};

static int take_route(const struct nlmsghdr *h, void *ctx) {
  struct route_list *list = ctx;
  if (h->nlmsg_len < NLMSG_LENGTH(sizeof(struct rtmsg))) {
    list->failed = 1;
    return 0;
  }
  const struct rtmsg *rtm = NLMSG_DATA(h);
  if (rtm->rtm_family != AF_INET || (rtm->rtm_flags & RTM_F_CLONED) ||
      rtm->rtm_table != RT_TABLE_MAIN)
    return 1;
  if (list->count == MAX_ROUTES) {
    list->failed = 1;
    return 0;
  }
  struct route *k = &list->v[list->count++];
  memset(k, 0, sizeof *k);
  k->prefix = rtm->rtm_dst_len;
  int left = (int)(h->nlmsg_len - NLMSG_LENGTH(sizeof *rtm));
  FOR_ATTRIBUTES(a, RTM_RTA(rtm), left) {
    uint32_t number;
    switch (a->rta_type) {
      case RTA_DST:
        if (RTA_PAYLOAD(a) != 4) goto malformed;
        memcpy(k->destination, RTA_DATA(a), 4);
        break;
      case RTA_GATEWAY:
        if (RTA_PAYLOAD(a) != 4) goto malformed;
        memcpy(k->gateway, RTA_DATA(a), 4);
        k->has_gateway = 1;
        break;
      case RTA_PREFSRC:
        if (RTA_PAYLOAD(a) != 4) goto malformed;
        memcpy(k->source, RTA_DATA(a), 4);
        k->has_source = 1;
        break;
      case RTA_OIF:
        if (!copy_u32(&k->oif, a)) goto malformed;
        break;
      case RTA_IIF:
      case RTA_PRIORITY:
      case RTA_FLOW:
      case RTA_TABLE:
        if (!copy_u32(&number, a)) goto malformed;
        break;
      case RTA_METRICS: {
        int inner = (int)RTA_PAYLOAD(a);
        FOR_ATTRIBUTES(m, RTA_DATA(a), inner) {
          if (m->rta_type == RTAX_CC_ALGO
                  ? RTA_PAYLOAD(m) == 0 || ((const char *)RTA_DATA(m))[RTA_PAYLOAD(m) - 1] != 0
                  : RTA_PAYLOAD(m) < 4)
            goto malformed;
        }
        if (!LIST_WHOLE(inner)) goto malformed;
        break;
      }
    }
  }
  if (!LIST_WHOLE(left)) goto malformed;
  return 1;
malformed:
  list->failed = 1;
  return 0;
}

/* The main table's routes into `routes`; the count, or -1. */
static int list_routes(void) {
  struct {
    struct nlmsghdr h;
    struct rtmsg rtm;
  } r = {.h = {sizeof r, RTM_GETROUTE, NLM_F_REQUEST | NLM_F_DUMP, 0, 0},
         .rtm = {.rtm_family = AF_INET}};
  struct route_list list = {routes, 0, 0};
  if (rtnl(&r.h, 0, take_route, &list) != 0 || list.failed) return -1;
  return list.count;
}

static void write_route_lines(int count, int indent) {
  for (int i = 0; i < count; i++) {
    const struct route *k = &routes[i];
    struct found_name f;
    const struct found_name *dev = link_name(k->oif, &f);
    char line[128], *p = put_spaces(line, indent);
    p = put_ipv4(p, k->destination);
    *p++ = '/';
    p = put_u32(p, k->prefix);
    *p++ = ' ';
    if (k->has_gateway) p = put_ipv4(PUT(p, "via "), k->gateway);
    *p++ = ' ';
    if (dev) p = put(PUT(p, "dev "), dev->link.name, dev->link.name_length);
    *p++ = ' ';
    if (k->has_source) p = put_ipv4(PUT(p, "src "), k->source);
    *p++ = '\n';
    out(line, (size_t)(p - line));
  }
}

/* --------------------------------------------------- namespace search */

static int orig_ns = -1;
static int can_return = -1; /* unknown until the first visit */
static struct link main_links[MAX_MAIN_LINKS];
static struct link visit_links[MAX_VISIT_LINKS];

static uint8_t dirents[32768] __attribute__((aligned(8)));
static char pool[1 << 20];
static const char *entries[MAX_ENTRIES];

static const char *sort_space[MAX_ENTRIES];

/* Merge sort through a static array: qsort would allocate for a large
   count, and with that make system calls of its own. */
static void sort_names(const char **v, int n) {
  for (int width = 1; width < n; width *= 2) {
    for (int lo = 0; lo < n; lo += 2 * width) {
      int mid = lo + width < n ? lo + width : n, hi = lo + 2 * width < n ? lo + 2 * width : n;
      int i = lo, j = mid, k = lo;
      while (i < mid && j < hi) sort_space[k++] = strcmp(v[j], v[i]) < 0 ? v[j++] : v[i++];
      while (i < mid) sort_space[k++] = v[i++];
      while (j < hi) sort_space[k++] = v[j++];
    }
    memcpy(v, sort_space, (size_t)n * sizeof v[0]);
  }
}

/* The entries of the directory in name order; the count, or -1. */
static int list_entries(void) {
  int fd = openat(AT_FDCWD, NETNS_DIR, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_DIRECTORY);
  if (fd < 0) return -1;
  struct stat st;
  int count = 0;
  size_t used = 0;
  while (count >= 0) {
    ssize_t n = getdents64(fd, dirents, sizeof dirents);
    if (n <= 0) {
      if (n < 0) count = -1;
      break;
    }
    for (ssize_t off = 0; off < n && count >= 0;) {
      const struct dirent64 *d = (const void *)(dirents + off);
      off += d->d_reclen;
      const char *name = d->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) count = -1;
        continue;
      }
      size_t length = strlen(name) + 1;
      if (count == MAX_ENTRIES || used + length > sizeof pool) {
        count = -1;
        break;
      }
      entries[count++] = memcpy(pool + used, name, length);
      used += length;
    }
  }
  close(fd);
  if (count > 1) sort_names(entries, count);
  return count;
}

static void heading(const char *label, size_t label_length, const char *entry,
                    const struct link *peer) {
  char line[600], *p = put_spaces(line, 3);
  p = put(p, label, label_length);
  *p++ = ' ';
  p = put(p, entry, strlen(entry));
  if (peer) p = put(PUT(p, " as "), peer->name, peer->name_length);
  *p++ = '\n';
  out(line, (size_t)(p - line));
}

static void note(const char *text, size_t length) {
  char line[128], *p = put_spaces(line, 3);
  p = put(p, text, length);
  *p++ = '\n';
  out(line, (size_t)(p - line));
}

#define NOTE(literal) note((literal), sizeof(literal) - 1)

struct namespace_id {
  int state; /* 0 not asked, 1 known, 2 unknown (the query failed) */
  int has;
  int32_t id;
};

static int take_nsid(const struct nlmsghdr *h, void *ctx) {
  struct namespace_id *n = ctx;
  int left = (int)h->nlmsg_len - (int)NLMSG_LENGTH(NLMSG_ALIGN(sizeof(struct rtgenmsg)));
  const uint8_t *start = (const uint8_t *)NLMSG_DATA(h) + NLMSG_ALIGN(sizeof(struct rtgenmsg));
  FOR_ATTRIBUTES(a, start, left) {
    if (a->rta_type == NETNSA_NSID && RTA_PAYLOAD(a) >= 4) {
      memcpy(&n->id, RTA_DATA(a), 4);
      n->has = n->id != NETNSA_NSID_NOT_ASSIGNED;
    }
  }
  return 0;
}

/* Is the candidate's other end in the starting namespace? Each piece of
   evidence is fetched on first use within one visit. */
static int in_starting_namespace(const struct link *candidate, int visited,
                                 struct namespace_id *n) {
  if (candidate->has_netns_id) {
    if (n->state == 0) {
      struct {
        struct nlmsghdr h;
        struct rtgenmsg g;
        uint8_t pad[3];
        struct rtattr fd_header;
        uint32_t fd;
      } r = {.h = {sizeof r, RTM_GETNSID, NLM_F_REQUEST, 0, 0},
             .fd_header = {RTA_LENGTH(4), NETNSA_FD},
             .fd = (uint32_t)orig_ns};
      n->state = rtnl(&r.h, RTM_NEWNSID, take_nsid, n) == 0 ? 1 : 2;
    }
    return n->state == 2 || (n->has && n->id == candidate->netns_id);
  }
  struct stat a, b;
  if (fstat(visited, &a) != 0 || fstat(orig_ns, &b) != 0) return 1;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

static void write_peer_block(const char *entry, const struct link *peer, int count) {
  heading("Peer in namespace:", 18, entry, peer);
  write_addresses(peer->index, 6);
  heading("Interfaces in namespace:", 24, entry, 0);
  for (int i = 0; i < count; i++) {
    const struct link *k = &visit_links[i];
    char line[64], *p = put_spaces(line, 5);
    p = put(p, k->name, k->name_length);
    p = (k->flags & IFF_UP) ? PUT(p, " UP\n") : PUT(p, " DOWN\n");
    out(line, (size_t)(p - line));
    write_addresses(k->index, 8);
  }
  int routes_found = list_routes();
  if (routes_found <= 0) return;
  heading("Routes in namespace:", 20, entry, 0);
  write_route_lines(routes_found, 5);
}

/* Found with O_PATH, which opens nothing, and opened for reading through
   /proc only when it is a namespace file; -1 otherwise. */
static int open_namespace(const char *path) {
  int found = open(path, O_PATH | O_CLOEXEC);
  if (found < 0) return -1;
  struct statfs fs;
  int fd = -1;
  if (fstatfs(found, &fs) == 0 && fs.f_type == NSFS_MAGIC) {
    char again[48], *p = PUT(again, "/proc/thread-self/fd/");
    p = put_u32(p, (uint32_t)found);
    *p = 0;
    fd = open(again, O_RDONLY | O_CLOEXEC);
  }
  close(found);
  return fd;
}

static int visit(const char *entry, const struct link *local) {
  char path[sizeof NETNS_DIR + 256], *p = PUT(path, NETNS_DIR);
  p = put(p, entry, strlen(entry));
  *p = 0;
  int fd = open_namespace(path);
  if (fd < 0) return 0;
  if (setns(fd, CLONE_NEWNET) != 0) {
    close(fd);
    return 0;
  }
  int found = 0;
  struct link_list list = {visit_links, 0, MAX_VISIT_LINKS, 0};
  if (list_links(&list) == 0) {
    struct namespace_id id = {0, 0, 0};
    for (int i = 0; i < list.count && !found; i++) {
      const struct link *k = &visit_links[i];
      if (k->veth && k->parent == (uint32_t)local->index &&
          in_starting_namespace(k, fd, &id)) {
        write_peer_block(entry, k, list.count);
        found = 1;
      }
    }
  }
  close(fd);
  setns(orig_ns, CLONE_NEWNET);
  return found;
}

static void search_peer(const struct link *local) {
  NOTE("Veth interface");
  int count = list_entries();
  if (count < 0) {
    NOTE("Could not scan netns dir");
    NOTE("Peer not found \xE2\x80\x94 may be deleted or hidden");
    return;
  }
  for (int i = 0; i < count; i++) {
    if (can_return < 0) can_return = setns(orig_ns, CLONE_NEWNET) == 0;
    if (!can_return) break;
    if (visit(entries[i], local)) return;
  }
  NOTE("Peer not found \xE2\x80\x94 may be deleted or hidden");
}

/* -------------------------------------------------------------- driver */

int main(void) {
  for (int d = 0; d <= 2; d++) {
    if (fcntl(d, F_GETFD) == -1) {
      int opened = open("/dev/null", d == 0 ? O_RDONLY : O_WRONLY);
      if (opened >= 0 && opened != d) close(opened);
    }
  }
  signal(SIGPIPE, SIG_DFL);
  sigset_t sigpipe;
  sigemptyset(&sigpipe);
  sigaddset(&sigpipe, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &sigpipe, NULL);

  orig_ns = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  if (orig_ns < 0) {
    error_line("Error getting current namespace: ", errno);
    return 1;
  }
  struct link_list list = {main_links, 0, MAX_MAIN_LINKS, 0};
  int rc = list_links(&list);
  if (rc != 0) {
    error_line("Error listing links: ", rc > 0 ? rc : EINVAL);
    close(orig_ns);
    return 1;
  }
  struct termios t;
  (void)ioctl(STDOUT_FILENO, TCGETS, &t); /* colour profile and escaping of names */

  for (int i = 0; i < list.count; i++) {
    const struct link *k = &main_links[i];
    char line[128], *p = put(line, k->name, k->name_length);
    p = PUT(p, "  ");
    p = put_mac(p, k->mac, k->mac_length);
    *p++ = ' ';
    p = put_u32(p, k->mtu);
    p = (k->flags & IFF_UP) ? PUT(p, " UP\n") : PUT(p, " DOWN\n");
    out(line, (size_t)(p - line));
    write_addresses(k->index, 3);
    if (k->veth) search_peer(k);
    out("\n", 1);
  }

  out("Routes in main namespace:\n", 26);
  int count = list_routes();
  if (count > 0) write_route_lines(count, 2);
  out("\n", 1);
  close(orig_ns);
  return 0;
}
