'use strict';

const USAGE = `Usage: proxy-resolver [--json] <url>
       proxy-resolver --rules <rule list> <url>
       proxy-resolver certs [--json] [--pem] [<store name>...]
       proxy-resolver token [--json] <spn>
       proxy-resolver watch [--json]
       proxy-resolver --version | --help

  <url>           an absolute URL: prints every way the user's settings offer to reach it, in
                  order, as proxy scripts write them ("PROXY p1:80; SOCKS5 s:1080; DIRECT"; the
                  bypass list applied), the PAC status, whether local addresses go through the
                  proxy, and the user's locale
  --json          prints the same as JSON: the proxy is the list of those entries, and a setting
                  that cannot be read is null with its error text under "errors"
  --rules <list>  a proxy rule list such as "http=p1:80;https=p2:443;p0:3128": prints the server
                  it picks for the URL, or DIRECT; duplicate entries are reported on stderr
  certs           prints the number of trusted certificates of the system stores (all of them,
                  or those named) and the subject of each; with --pem, their PEM texts
  token <spn>     tries to make a Negotiate token for the service principal name with the
                  signed-in user's credentials; prints whether one was made and whether the
                  package expects another leg, or the error and its status; never the token
  watch           prints a line for each change of the proxy settings or network addresses,
                  until interrupted (Ctrl+C)
  --version       prints the package's version

Exit status: 0 done; 1 the work failed (a setting could not be read, no token was made);
             2 a usage error (an unknown option, a missing or extra argument, a URL that is
             not absolute)`;

module.exports = { USAGE };
