#!/usr/bin/python3
"""A Negotiate acceptor on 127.0.0.1, and a reference initiator to prove it, over MIT GSSAPI.

serve PRINCIPAL
    Accepts with the keys of PRINCIPAL (from the keytab in KRB5_KTNAME) on a free port, whose
    number is the first line printed. A request with "Authorization: Negotiate <token>" gets 200
    with the acceptor's final token in "WWW-Authenticate: Negotiate <token>" and, as JSON, the
    initiator's principal and whether it asked for mutual authentication; a token the acceptor
    refuses gets 403 and the GSSAPI error; no token gets 401 "WWW-Authenticate: Negotiate".

initiate URL SERVICE [--no-mutual] [--tamper INDEX]
    Starts a SPNEGO context with mutual authentication (--no-mutual: confidentiality only, the
    first-leg function's request) for SERVICE
    ("HTTP@host"), sends its token to URL and feeds the final token back; --tamper flips the byte
    at INDEX (negative: from the end) of the final token first. Prints JSON: status, the body,
    the final token's length, complete, and error when the initiator refused the final token.
"""

import argparse
import base64
import http.client
import http.server
import json
import sys
import urllib.parse

import gssapi

SPNEGO = gssapi.OID.from_int_seq('1.3.6.1.5.5.2')
MUTUAL = gssapi.RequirementFlag.mutual_authentication
CONFIDENTIALITY = gssapi.RequirementFlag.confidentiality


def negotiate_token(header):
    scheme, _, token = (header or '').partition(' ')
    return base64.b64decode(token.strip(), validate=True) if scheme.lower() == 'negotiate' and token else None


def serve(principal):
    name = gssapi.Name(principal, gssapi.NameType.kerberos_principal)
    credentials = gssapi.Credentials(name=name, usage='accept')

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            token = negotiate_token(self.headers.get('Authorization'))
            if token is None:
                return self.answer(401, {'error': 'no Negotiate token'}, 'Negotiate')
            context = gssapi.SecurityContext(creds=credentials, usage='accept')
            try:
                final = context.step(token)
            except gssapi.exceptions.GSSError as error:
                return self.answer(403, {'error': str(error)})
            challenge = 'Negotiate' + (' ' + base64.b64encode(final).decode() if final else '')
            if not context.complete:
                return self.answer(401, {'error': 'context not complete after one token'}, challenge)
            self.answer(200, {'principal': str(context.initiator_name),
                              'mutual': bool(context.actual_flags & MUTUAL)}, challenge)

        def answer(self, status, body, challenge=None):
            data = json.dumps(body).encode()
            self.send_response(status)
            if challenge:
                self.send_header('WWW-Authenticate', challenge)
            self.send_header('Content-Type', 'application/json')
            self.send_header('Content-Length', str(len(data)))
            self.end_headers()
            self.wfile.write(data)
            print(json.dumps({'status': status, **body}), file=sys.stderr, flush=True)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


def initiate(url, service, mutual=True, tamper=None):
    target = gssapi.Name(service, gssapi.NameType.hostbased_service)
    context = gssapi.SecurityContext(name=target, mech=SPNEGO, usage='initiate',
                                     flags=MUTUAL if mutual else CONFIDENTIALITY)
    token = context.step()
    parts = urllib.parse.urlsplit(url)
    connection = http.client.HTTPConnection(parts.hostname, parts.port, timeout=30)
    connection.request('GET', parts.path or '/',
                       headers={'Authorization': 'Negotiate ' + base64.b64encode(token).decode()})
    response = connection.getresponse()
    result = {'status': response.status, 'body': json.loads(response.read() or 'null')}
    final = negotiate_token(response.getheader('WWW-Authenticate'))
    if final is not None and tamper is not None:
        tampered = bytearray(final)
        tampered[tamper] ^= 0x01
        final = bytes(tampered)
    result['finalTokenLength'] = len(final) if final else 0
    try:
        if final is not None:
            context.step(final)
        result['complete'] = context.complete
    except gssapi.exceptions.GSSError as error:
        result['complete'] = False
        result['error'] = str(error)
    print(json.dumps(result))


if __name__ == '__main__':
    parser = argparse.ArgumentParser()
    commands = parser.add_subparsers(dest='command', required=True)
    commands.add_parser('serve').add_argument('principal')
    initiator = commands.add_parser('initiate')
    initiator.add_argument('url')
    initiator.add_argument('service')
    initiator.add_argument('--no-mutual', dest='mutual', action='store_false')
    initiator.add_argument('--tamper', type=int)
    options = parser.parse_args()
    if options.command == 'serve':
        serve(options.principal)
    else:
        initiate(options.url, options.service, options.mutual, options.tamper)
