/* Drops files on whatever X window lies at a point of the screen, as a file
 * manager does: the drag and drop protocol of X (XDND), with the files as a
 * text/uri-list. Under Wine that window is a Windows program's, and Wine
 * turns the drop into the WM_DROPFILES a drop from Explorer gives.
 *
 *   xdnd_drop STATUS X Y PATH...     (screen coordinates; Unix paths)
 *
 * Exits 0 when the target took the drop and said it is finished, 1 when it
 * refused it, 2 on any other failure, and writes that figure into the file
 * STATUS as well: a Windows program under Wine that starts it cannot wait
 * for a Unix program's end. Needs DISPLAY. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/time.h>

enum { kVersion = 5 };

static Atom atom(Display* display, const char* name) { return XInternAtom(display, name, False); }

/* The list of file: URIs, each path byte outside the unreserved set as %XX. */
static char* uriList(int count, char** paths) {
  size_t size = 1;
  for (int i = 0; i < count; ++i) size += 7 + 3 * strlen(paths[i]) + 2;
  char* list = malloc(size);
  if (!list) return NULL;
  char* out = list;
  for (int i = 0; i < count; ++i) {
    out += sprintf(out, "file://");
    for (const unsigned char* p = (const unsigned char*)paths[i]; *p; ++p) {
      if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || strchr("/-_.~", *p)) {
        *out++ = (char)*p;
      } else {
        out += sprintf(out, "%%%02X", *p);
      }
    }
    *out++ = '\r';
    *out++ = '\n';
  }
  *out = '\0';
  return list;
}

/* The deepest window at the point that says it takes drops. */
static Window dropTarget(Display* display, int x, int y) {
  const Atom aware = atom(display, "XdndAware");
  Window from = DefaultRootWindow(display);
  Window target = None;
  for (;;) {
    Window child = None;
    int cx = 0, cy = 0;
    if (!XTranslateCoordinates(display, DefaultRootWindow(display), from, x, y, &cx, &cy, &child)) break;
    if (child == None) break;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = NULL;
    if (XGetWindowProperty(display, child, aware, 0, 1, False, AnyPropertyType, &type, &format, &items, &left,
                           &data) == Success && type != None) {
      target = child;
    }
    if (data) XFree(data);
    from = child;
  }
  return target;
}

static void sendMessage(Display* display, Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent event;
  memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.display = display;
  event.xclient.window = target;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  event.xclient.data.l[0] = l0;
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = l3;
  event.xclient.data.l[4] = l4;
  XSendEvent(display, target, False, NoEventMask, &event);
  XFlush(display);
}

/* Gives the file list to whoever asks for the drag's selection. */
static void answerRequest(Display* display, const XSelectionRequestEvent* request, Atom uriType, const char* list) {
  XEvent reply;
  memset(&reply, 0, sizeof reply);
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = display;
  reply.xselection.requestor = request->requestor;
  reply.xselection.selection = request->selection;
  reply.xselection.target = request->target;
  reply.xselection.time = request->time;
  reply.xselection.property = None;
  if (request->target == uriType) {
    const Atom property = request->property != None ? request->property : request->target;
    XChangeProperty(display, request->requestor, property, uriType, 8, PropModeReplace, (const unsigned char*)list,
                    (int)strlen(list));
    reply.xselection.property = property;
  }
  XSendEvent(display, request->requestor, False, NoEventMask, &reply);
  XFlush(display);
}

/* Handles events until a client message of this type comes to the source
 * window, answering selection requests meanwhile; 0 when none came in time. */
static int waitFor(Display* display, Window source, Atom type, Atom uriType, const char* list, XEvent* got) {
  struct timeval deadline, now;
  gettimeofday(&deadline, NULL);
  deadline.tv_sec += 10;
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == SelectionRequest) {
        answerRequest(display, &event.xselectionrequest, uriType, list);
      } else if (event.type == ClientMessage && event.xclient.window == source && event.xclient.message_type == type) {
        *got = event;
        return 1;
      }
    }
    gettimeofday(&now, NULL);
    if (timercmp(&now, &deadline, >)) return 0;
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(ConnectionNumber(display), &fds);
    struct timeval wait = {0, 20000};
    select(ConnectionNumber(display) + 1, &fds, NULL, NULL, &wait);
  }
}

static int drop(int x, int y, int count, char** paths);

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: xdnd_drop STATUS X Y PATH...\n");
    return 2;
  }
  const int status = drop(atoi(argv[2]), atoi(argv[3]), argc - 4, argv + 4);
  FILE* file = fopen(argv[1], "w");
  if (!file || fprintf(file, "%d\n", status) < 0 || fclose(file) != 0) return 2;
  return status;
}

static int drop(int x, int y, int count, char** paths) {
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "xdnd_drop: no display\n");
    return 2;
  }
  char* list = uriList(count, paths);
  const Atom uriType = atom(display, "text/uri-list");
  const Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, atom(display, "XdndSelection"), source, CurrentTime);
  const Window target = dropTarget(display, x, y);
  if (!list || target == None || XGetSelectionOwner(display, atom(display, "XdndSelection")) != source) {
    fprintf(stderr, "xdnd_drop: no window that takes drops at %d,%d\n", x, y);
    return 2;
  }

  XEvent reply;
  sendMessage(display, target, atom(display, "XdndEnter"), (long)source, (long)kVersion << 24, (long)uriType, 0, 0);
  sendMessage(display, target, atom(display, "XdndPosition"), (long)source, 0, ((long)x << 16) | y, CurrentTime,
              (long)atom(display, "XdndActionCopy"));
  if (!waitFor(display, source, atom(display, "XdndStatus"), uriType, list, &reply)) {
    fprintf(stderr, "xdnd_drop: the target did not answer\n");
    return 2;
  }
  if (!(reply.xclient.data.l[1] & 1)) {
    sendMessage(display, target, atom(display, "XdndLeave"), (long)source, 0, 0, 0, 0);
    fprintf(stderr, "xdnd_drop: the target refused the drop\n");
    return 1;
  }
  sendMessage(display, target, atom(display, "XdndDrop"), (long)source, 0, CurrentTime, 0, 0);
  if (!waitFor(display, source, atom(display, "XdndFinished"), uriType, list, &reply)) {
    fprintf(stderr, "xdnd_drop: the target did not finish the drop\n");
    return 2;
  }
  free(list);
  XCloseDisplay(display);
  return 0;
}
