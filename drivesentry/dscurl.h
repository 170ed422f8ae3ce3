/* The curl process of the FTP upload. */
#ifndef DSCURL_H
#define DSCURL_H

/* One run of curl uploading file to url: file and address as arguments, the
 * credentials on its standard input (never on its command line). Returns
 * curl's exit status, -1 when it could not be started or ended by a signal. */
int ds_curl_upload(const char *file, const char *url, const char *user, const char *password);

#endif
