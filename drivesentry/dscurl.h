/* The curl process of the FTP upload. */
#ifndef DSCURL_H
#define DSCURL_H

/* One run of curl uploading the open file fd to url (which names the file on
 * the server): curl reads it through /dev/fd from its start, never by a name,
 * and is given no other descriptor of the caller's; the address is an
 * argument, the credentials come on its standard input (never on its command
 * line), and no curl set-up file is read. Returns curl's exit status, -1 when
 * it could not be started or ended by a signal. */
int ds_curl_upload(int fd, const char *url, const char *user, const char *password);

#endif
