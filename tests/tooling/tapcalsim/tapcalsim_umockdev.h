/* The simulator behind real hidraw nodes made by umockdev: a testbed with
 * /dev/hidraw0.. and an ioctl handler that answers HIDIOCGRAWINFO,
 * HIDIOCSFEATURE and HIDIOCGFEATURE from the simulator. The program's code
 * must run under the umockdev preload (umockdev-wrapper, or a child that
 * this library starts). */
#ifndef TAPCALSIM_UMOCKDEV_H
#define TAPCALSIM_UMOCKDEV_H

#ifdef __cplusplus
extern "C" {
#endif

/* Makes nodes hidraw0..nodes-1, each answered by the simulator. Returns 1
 * on success. */
int tsim_umockdev_setup(int nodes);
/* The testbed's folder (its dev/ holds the nodes). */
const char *tsim_umockdev_root(void);
/* Sets the file mode of every node (e.g. 0 for refused access). */
void tsim_umockdev_chmod_nodes(unsigned mode);
/* Removes the testbed. */
void tsim_umockdev_teardown(void);

#ifdef __cplusplus
}
#endif

#endif
