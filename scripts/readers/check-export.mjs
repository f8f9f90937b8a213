// Reads the exported sample files back with independent readers and compares what they
// find with the scene that was written (scene.json beside the samples):
//   assimp (Debian assimp-utils): OBJ, PLY, STL, FBX, COLLADA, 3DS, LightWave;
//   three.js loaders under Node: VRML, PLY, STL, COLLADA, FBX, 3DS, LightWave;
//   opencolladavalidator: the COLLADA documents against the COLLADA 1.4.1 schema.
// Usage: node check-export.mjs <samples dir> <node_modules dir>. Exit code 0 when every
// check passes; every failure is printed.
import { execFileSync } from 'child_process';
import { existsSync, readFileSync } from 'fs';
import { join } from 'path';
import { pathToFileURL } from 'url';

const [dir, mods] = process.argv.slice(2);
const scene = JSON.parse(readFileSync(join(dir, 'scene.json'), 'utf8'));
let failures = 0;
let checks = 0;
function check(what, ok, detail = '') {
  ++checks;
  if (!ok) {
    ++failures;
    console.log(`FAIL ${what} ${detail}`);
  }
}
const key3 = (p) => p.map((v) => (Math.round(v * 1e4) / 1e4 + 0).toFixed(4)).join(' ');
const key2 = (p) => p.map((v) => (Math.round(v * 1e4) / 1e4 + 0).toFixed(4)).join(' ');
const sameSet = (a, b) => a.size === b.size && [...a].every((x) => b.has(x));

// What the scene holds: triangles (quads count twice), the positions the facets use, the
// UVs the facets use.
let triangles = 0;
const positions = new Set();
const uvs = new Set();
for (const m of scene.meshes)
  for (const s of m.surfaces) {
    triangles += s.tris.length + 2 * s.quads.length;
    for (const f of [...s.tris, ...s.quads]) for (const v of f) positions.add(key3(m.verts[v]));
    for (const f of [...s.triUvs, ...s.quadUvs]) for (const t of f) uvs.add(key2(m.uvs[t]));
  }
const numSurfaces = scene.meshes.reduce((n, m) => n + m.surfaces.length, 0);
const numMorphs = scene.meshes.reduce((n, m) => Math.max(n, m.morphs.length), 0);

// ---- assimp
function assimp(file, { meshes, axis = (p) => p, uvsExact = true, uvsSubset = false, uvsCover = false, texture }) {
  const path = join(dir, file);
  const info = execFileSync('assimp', ['info', path], { encoding: 'utf8' });
  const num = (label) => Number((info.match(new RegExp(`^${label}:\\s+(\\d+)`, 'm')) || [])[1]);
  check(`assimp ${file} faces`, num('Faces') === triangles, `${num('Faces')} != ${triangles}`);
  check(`assimp ${file} meshes`, num('Meshes') === meshes, `${num('Meshes')} != ${meshes}`);
  if (texture) check(`assimp ${file} texture ref`, info.includes(`'${texture}'`));
  const out = join(dir, `${file.replace(/[/.]/g, '_')}.assimp.obj`);
  execFileSync('assimp', ['export', path, out], { encoding: 'utf8' });
  const obj = readFileSync(out, 'utf8').split('\n');
  const got = new Set(obj.filter((l) => l.startsWith('v ')).map((l) => key3(axis(l.slice(2).trim().split(/\s+/).map(Number)))));
  check(`assimp ${file} positions`, sameSet(got, positions), `${[...got].join(',')}`);
  const gotUv = new Set(obj.filter((l) => l.startsWith('vt ')).map((l) => key2(l.slice(3).trim().split(/\s+/).slice(0, 2).map(Number))));
  if (uvsExact) check(`assimp ${file} uvs`, sameSet(gotUv, uvs), `${[...gotUv].join(',')}`);
  if (uvsSubset) check(`assimp ${file} uvs`, gotUv.size > 0 && [...gotUv].every((u) => uvs.has(u) || u === '0.0000 0.0000'));
  if (uvsCover) check(`assimp ${file} uvs cover`, [...uvs].every((u) => gotUv.has(u)), `${[...gotUv].join(',')}`);
}
const axis3ds = ([x, y, z]) => [x, -z, y]; // assimp turns the 3DS z-up axes to y-up
assimp('obj/sample.obj', { meshes: numSurfaces, texture: 'sample1.png' });
assimp('ply/sample.ply', { meshes: 1, uvsExact: false, uvsSubset: true, uvsCover: true, texture: 'sample0.png' });
assimp('stl/sample.stl', { meshes: 1, uvsExact: false });
assimp('fbx/sample.fbx', { meshes: numSurfaces, texture: 'sample0_0.png' });
assimp('3ds/sample.3ds', { meshes: numSurfaces, axis: axis3ds, texture: 'sample0.png' });
assimp('lwo/sample.lwo', { meshes: numSurfaces, texture: 'sample0.png' });
// assimp 5.2 cannot resolve a morph controller's (valid) "#id" source: the document
// without morphs is its COLLADA check.
// The document's unit is the millimetre, which assimp turns into metres.
assimp('dae-nomorph/sample.dae', { meshes: numSurfaces, axis: (p) => p.map((v) => v * 1000), texture: 'sample0_0.png' });

// ---- three.js
const imp = (p) => import(pathToFileURL(join(mods, p)).href);
const THREE = await imp('three/build/three.module.js');
globalThis.DOMParser = (await imp('@xmldom/xmldom/lib/index.js')).DOMParser;
const textureUrls = [];
// No images are decoded under Node: a texture load records the file it names.
THREE.TextureLoader.prototype.load = function (url) {
  textureUrls.push(url);
  return new THREE.Texture();
};
const quiet = console.warn;
console.warn = () => {};
const loader = async (n) => new (await imp(`three/examples/jsm/loaders/${n}.js`))[n]();
const bytes = (f) => {
  const b = readFileSync(join(dir, f));
  return b.buffer.slice(b.byteOffset, b.byteOffset + b.byteLength);
};
const text = (f) => readFileSync(join(dir, f), 'utf8');

function geometries(root) {
  const list = [];
  root.updateMatrixWorld?.(true);
  root.traverse((o) => {
    if (o.isMesh) list.push(o);
  });
  return list;
}
function checkGeometry(what, items, { uv = true, materials, morphs, texture, axis = (p) => p } = {}) {
  let corners = 0;
  const got = new Set();
  const gotUv = new Set();
  let mats = 0;
  let maxMorphs = 0;
  for (const { geometry: g, material } of items) {
    const pos = g.attributes.position;
    corners += g.index ? g.index.count : pos.count;
    for (let i = 0; i < pos.count; ++i) got.add(key3(axis([pos.getX(i), pos.getY(i), pos.getZ(i)])));
    if (g.attributes.uv) for (let i = 0; i < g.attributes.uv.count; ++i) gotUv.add(key2([g.attributes.uv.getX(i), g.attributes.uv.getY(i)]));
    mats += Array.isArray(material) ? material.length : 1;
    maxMorphs = Math.max(maxMorphs, (g.morphAttributes.position || []).length);
  }
  check(`three ${what} triangles`, corners === 3 * triangles, `${corners / 3} != ${triangles}`);
  check(`three ${what} positions`, sameSet(got, positions), [...got].join(','));
  if (uv) check(`three ${what} uvs`, [...uvs].every((u) => gotUv.has(u)) && [...gotUv].every((u) => uvs.has(u) || u === '0.0000 0.0000'), [...gotUv].join(','));
  if (materials !== undefined) check(`three ${what} materials`, mats === materials, `${mats} != ${materials}`);
  if (morphs !== undefined) check(`three ${what} morphs`, maxMorphs === morphs, `${maxMorphs} != ${morphs}`);
  if (texture) check(`three ${what} texture`, textureUrls.some((u) => u.endsWith(texture)) && existsSync(join(dir, what.split('/')[0], texture)));
}
async function three(what, fn, opts) {
  try {
    checkGeometry(what, await fn(), opts);
  } catch (e) {
    check(`three ${what} loads`, false, e.stack);
  }
}
const g1 = (g) => [{ geometry: g, material: null }];
await three('stl/sample.stl', async () => g1((await loader('STLLoader')).parse(bytes('stl/sample.stl'))), { uv: false });
await three('ply/sample.ply', async () => g1((await loader('PLYLoader')).parse(bytes('ply/sample.ply'))));
await three('wrl/sample.wrl', async () => geometries((await loader('VRMLLoader')).parse(text('wrl/sample.wrl'), `${dir}/wrl/`)), { materials: scene.meshes.length, texture: 'sample0.png' });
await three('fbx/sample.fbx', async () => geometries((await loader('FBXLoader')).parse(bytes('fbx/sample.fbx'), `${dir}/fbx/`)), { materials: numSurfaces, morphs: numMorphs, texture: 'sample0_0.png' });
await three('dae/sample.dae', async () => geometries((await loader('ColladaLoader')).parse(text('dae/sample.dae'), `${dir}/dae/`).scene), { materials: numSurfaces, texture: 'sample0_0.png' });
await three('3ds/sample.3ds', async () => geometries((await loader('TDSLoader')).parse(bytes('3ds/sample.3ds'), `${dir}/3ds/`)), { materials: numSurfaces, texture: 'sample0.png' });
await three('lwo/sample.lwo', async () => (await loader('LWOLoader')).parse(bytes('lwo/sample.lwo'), `${dir}/lwo/`, 'sample').meshes, {
  materials: numSurfaces,
  morphs: numMorphs,
  texture: 'sample0.png',
  // three.js turns LightWave's left-handed axes round by negating x: (x, y, z) arrives as
  // (-x, y, -z), the same shape half a turn about y.
  axis: ([x, y, z]) => [-x, y, -z],
});
console.warn = quiet;

// ---- the COLLADA 1.4.1 schema
for (const f of ['dae/sample.dae', 'dae-nomorph/sample.dae']) {
  let out = '';
  try {
    out = execFileSync('opencolladavalidator', [join(dir, f)], { encoding: 'utf8' });
  } catch (e) {
    out = `${e.stdout}${e.stderr}`;
  }
  check(`schema ${f}`, out.includes('is valid against the COLLADA 1.4.1 schema'), out);
}

console.log(`${checks - failures} passed, ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
