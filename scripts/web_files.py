#!/usr/bin/env python3
"""What scripts/web.sh and scripts/package.sh make of the page's folder once its files are in place.

  web_files.py worker DIR          writes DIR/velquor-sw.js from the page's worker, with the
                                   SHA-256 of each file the page is served with and a build
                                   name made from them
  web_files.py single DIR FILE     writes FILE: the page in one HTML file (styles, scripts,
                                   icons and the module's code inside it), for opening from disk
  web_files.py zip DIR FILE TOP    writes FILE: a zip of DIR's files under the folder TOP, in
                                   sorted order (scripts/package.sh)
"""
import base64
import hashlib
import json
import os
import re
import sys
import zipfile

# The files of the page, as the worker keeps them (velquor-sw.js itself is not among them:
# the browser fetches it afresh to look for a new build).
SERVED = ['index.html', 'velquor.css', 'velquor-page.js', 'velquor.js', 'velquor.wasm', 'manifest.webmanifest',
          'icons/velquor-32.png', 'icons/velquor-192.png', 'icons/velquor-512.png']


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def worker(folder):
    sums = {name: hashlib.sha256(read(os.path.join(folder, name))).hexdigest() for name in SERVED}
    build = hashlib.sha256(json.dumps(sums, sort_keys=True).encode()).hexdigest()[:16]
    template = read(os.path.join(folder, 'velquor-sw.js')).decode()
    for placeholder, value in [("/* the build */ ''", json.dumps(build)),
                               ("/* the build's files */ {}", json.dumps(sums, indent=2))]:
        if placeholder not in template:
            sys.exit('web_files.py: velquor-sw.js has no ' + placeholder)
        template = template.replace(placeholder, value)
    with open(os.path.join(folder, 'velquor-sw.js'), 'w') as f:
        f.write(template)
    print('web_files.py: offline copy of build ' + build)


def inline_script(code):
    # Nothing in a script may close the element it stands in.
    return '<script>' + code.replace('</script', '<\\/script') + '</script>'


def single(folder, out):
    page = read(os.path.join(folder, 'index.html')).decode()

    def data_url(name, kind):
        return 'data:' + kind + ';base64,' + base64.b64encode(read(os.path.join(folder, name))).decode()

    replacements = [
        ('<link rel="manifest" href="manifest.webmanifest">\n', ''),
        ('href="icons/velquor-32.png"', 'href="' + data_url('icons/velquor-32.png', 'image/png') + '"'),
        ('<link rel="apple-touch-icon" href="icons/velquor-192.png">\n', ''),
        ('<link rel="stylesheet" href="velquor.css">', '<style>' + read(os.path.join(folder, 'velquor.css')).decode() + '</style>'),
        ('<body>', '<body data-single="1">'),
        ('<script src="velquor.js"></script>',
         # The module's code as base64 in an element of its own that no script engine parses,
         # decoded once when the module is made.
         '<script type="application/octet-stream" id="velquor-wasm">' +
         base64.b64encode(read(os.path.join(folder, 'velquor.wasm'))).decode() + '</script>\n' +
         inline_script('window.VelquorWasm = function () {\n'
                       '  const text = atob(document.getElementById("velquor-wasm").textContent.trim());\n'
                       '  const bytes = new Uint8Array(text.length);\n'
                       '  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);\n'
                       '  return bytes;\n'
                       '};') + '\n' + inline_script(read(os.path.join(folder, 'velquor.js')).decode())),
        ('<script src="velquor-page.js"></script>', inline_script(read(os.path.join(folder, 'velquor-page.js')).decode())),
    ]
    for old, new in replacements:
        if old not in page:
            sys.exit('web_files.py: index.html has no ' + old.strip())
        page = page.replace(old, new, 1)
    # Every file the page names is inside it now.
    named = re.search(r'<(?:link|script|img)\b[^>]*\b(?:src|href)="(?!data:)[^"]*"', page)
    if named:
        sys.exit('web_files.py: the single page still names a file: ' + named.group(0))
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out + '.new', 'w') as f:
        f.write(page)
    os.replace(out + '.new', out)
    print('web_files.py: the page in one file: %s (%d bytes)' % (out, len(page.encode())))


def zip_folder(folder, out, top):
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
        for here, dirs, files in os.walk(folder):
            dirs.sort()
            for name in sorted(files):
                path = os.path.join(here, name)
                z.write(path, os.path.join(top, os.path.relpath(path, folder)))


if __name__ == '__main__':
    if len(sys.argv) == 3 and sys.argv[1] == 'worker':
        worker(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == 'single':
        single(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 5 and sys.argv[1] == 'zip':
        zip_folder(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        sys.exit(__doc__)
