/* umockdev testbed and ioctl handler in front of the simulator. */
#include "tapcalsim_umockdev.h"

#include <errno.h>
#include <linux/hidraw.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <umockdev.h>

#include "tapcalsim.h"

/* State shared by setup, the handler and teardown: one testbed per process, with one ioctl handler
   attached to every node. */
static UMockdevTestbed *testbed;
static UMockdevIoctlBase *handler;
static char *root;
static int node_count;

/* Parses the node number out of a path such as "/dev/hidraw2" (giving 2). A null path or any other
   name gives -1, which is passed on to tsim_hid_raw_info unchanged. */
static int node_index(const char *devnode)
{
    int index = -1;
    if (!devnode || sscanf(devnode, "/dev/hidraw%d", &index) != 1)
        return -1;
    return index;
}

/* Runs on umockdev's handler thread. Every request is completed here and TRUE is returned, so no
   ioctl is left unanswered; anything unrecognised gets ENOTTY. */
static gboolean on_ioctl(UMockdevIoctlBase *base, UMockdevIoctlClient *client, gpointer unused)
{
    gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    int index = node_index(umockdev_ioctl_client_get_devnode(client));
    GError *error = NULL;
    if (request == HIDIOCGRAWINFO) {
        /* Maps the client's argument memory into this process; if that fails the caller sees
           EFAULT and the simulator is not asked. */
        UMockdevIoctlData *d = umockdev_ioctl_data_resolve(arg, 0, sizeof(struct hidraw_devinfo), &error);
        if (!d) {
            g_clear_error(&error);
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return TRUE;
        }
        uint16_t vendor = 0, product = 0;
        int rc = tsim_hid_raw_info(index, &vendor, &product);
        if (rc < 0) {
            /* The simulator returns -errno, so it is negated into the errno the client sees. */
            umockdev_ioctl_client_complete(client, -1, -rc);
            return TRUE;
        }
        /* Fields in struct order: bustype, vendor, product. */
        struct hidraw_devinfo info = {3, (__s16)vendor, (__s16)product};
        memcpy(d->data, &info, sizeof info);
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }
    /* The feature ioctls carry their buffer length inside the request code, so they are matched by
       type 'H' and number (0x06 set, 0x07 get) rather than by whole value; any length matches. */
    if (_IOC_TYPE(request) == 'H' && (_IOC_NR(request) == 0x06 || _IOC_NR(request) == 0x07)) {
        size_t len = _IOC_SIZE(request);
        UMockdevIoctlData *d = umockdev_ioctl_data_resolve(arg, 0, len, &error);
        if (!d) {
            g_clear_error(&error);
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return TRUE;
        }
        /* A non-negative result is the byte count, which becomes the ioctl's return value. */
        int rc = _IOC_NR(request) == 0x06 ? tsim_hid_set(d->data, len) : tsim_hid_get(d->data, len);
        if (rc < 0)
            umockdev_ioctl_client_complete(client, -1, -rc);
        else
            umockdev_ioctl_client_complete(client, rc, 0);
        return TRUE;
    }
    umockdev_ioctl_client_complete(client, -1, ENOTTY);
    return TRUE;
}

/* Adds one device per node from a udev-style description and attaches the same handler to each. It
   returns 0 at the first failure, leaving earlier nodes in place until tsim_umockdev_teardown. */
int tsim_umockdev_setup(int nodes)
{
    GError *error = NULL;
    testbed = umockdev_testbed_new();
    root = umockdev_testbed_get_root_dir(testbed);
    handler = umockdev_ioctl_base_new();
    g_signal_connect(handler, "handle-ioctl", G_CALLBACK(on_ioctl), NULL);
    for (int i = 0; i < nodes; i++) {
        char desc[512], dev[32];
        snprintf(desc, sizeof desc,
                 "P: /devices/virtual/hidraw/hidraw%d\nN: hidraw%d\nE: DEVNAME=/dev/hidraw%d\nE: SUBSYSTEM=hidraw\n",
                 i, i, i);
        if (!umockdev_testbed_add_from_string(testbed, desc, &error)) {
            fprintf(stderr, "umockdev: %s\n", error->message);
            g_clear_error(&error);
            return 0;
        }
        snprintf(dev, sizeof dev, "/dev/hidraw%d", i);
        if (!umockdev_testbed_attach_ioctl(testbed, dev, handler, &error)) {
            fprintf(stderr, "umockdev: %s\n", error->message);
            g_clear_error(&error);
            return 0;
        }
    }
    /* Set only after every node succeeded, so after a failed setup tsim_umockdev_chmod_nodes
       changes nothing. */
    node_count = nodes;
    return 1;
}

const char *tsim_umockdev_root(void) { return root; }

void tsim_umockdev_chmod_nodes(unsigned mode)
{
    for (int i = 0; i < node_count; i++) {
        char path[4096];
        snprintf(path, sizeof path, "%s/dev/hidraw%d", root, i);
        /* The result is not checked; a missing node is passed over. */
        chmod(path, mode);
    }
}

/* With no testbed this only clears the state; g_free accepts NULL. */
void tsim_umockdev_teardown(void)
{
    if (testbed)
        g_object_unref(testbed);
    if (handler)
        g_object_unref(handler);
    testbed = NULL;
    handler = NULL;
    g_free(root);
    root = NULL;
    node_count = 0;
}
