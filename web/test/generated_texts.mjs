// Generated texts of Chinese-chess games, as their files hold them: titles,
// events, places, players' names and comments, each in simplified and in
// traditional script, and an encoder for GBK and Big5 built from the
// platform's own decoders. Used to measure and to test the encoding hint.

/** @typedef {'gbk' | 'big5'} Encoding */

// [simplified, traditional]
/** @type {[string, string][]} */
const EVENTS = [
  ['全国象棋个人赛', '全國象棋個人賽'],
  ['全国象棋甲级联赛', '全國象棋甲級聯賽'],
  ['象棋大师邀请赛', '象棋大師邀請賽'],
  ['城市象棋团体锦标赛', '城市象棋團體錦標賽'],
  ['亚洲象棋锦标赛', '亞洲象棋錦標賽'],
  ['世界象棋锦标赛', '世界象棋錦標賽'],
  ['象棋公开赛', '象棋公開賽'],
  ['棋王赛', '棋王賽'],
  ['友谊赛', '友誼賽'],
  ['杯象棋大赛', '杯象棋大賽'],
];
/** @type {[string, string][]} */
const OPENINGS = [
  ['中炮对屏风马', '中炮對屏風馬'],
  ['顺炮直车对横车', '順炮直車對橫車'],
  ['仙人指路对卒底炮', '仙人指路對卒底炮'],
  ['飞相局', '飛相局'],
  ['起马局', '起馬局'],
  ['五七炮对反宫马', '五七炮對反宮馬'],
  ['中炮过河车对屏风马平炮兑车', '中炮過河車對屏風馬平炮兌車'],
  ['五六炮对屏风马', '五六炮對屏風馬'],
  ['列炮', '列炮'],
  ['单提马', '單提馬'],
];
/** @type {[string, string][]} */
const PLACES = [
  ['北京', '北京'],
  ['上海', '上海'],
  ['广州', '廣州'],
  ['杭州', '杭州'],
  ['成都', '成都'],
  ['台北', '臺北'],
  ['香港', '香港'],
  ['澳门', '澳門'],
  ['新加坡', '新加坡'],
  ['深圳', '深圳'],
  ['哈尔滨', '哈爾濱'],
  ['西安', '西安'],
  ['南京', '南京'],
  ['武汉', '武漢'],
  ['厦门', '廈門'],
];
/** @type {[string, string][]} */
const SURNAMES = [
  ['王', '王'],
  ['李', '李'],
  ['张', '張'],
  ['刘', '劉'],
  ['陈', '陳'],
  ['杨', '楊'],
  ['赵', '趙'],
  ['黄', '黃'],
  ['周', '周'],
  ['吴', '吳'],
  ['徐', '徐'],
  ['孙', '孫'],
  ['胡', '胡'],
  ['许', '許'],
  ['吕', '呂'],
  ['郑', '鄭'],
  ['谢', '謝'],
  ['蒋', '蔣'],
  ['柳', '柳'],
  ['洪', '洪'],
  ['郭', '郭'],
  ['蔡', '蔡'],
  ['阎', '閻'],
  ['靳', '靳'],
];
/** @type {[string, string][]} */
const GIVEN = [
  ['天一', '天一'],
  ['银川', '銀川'],
  ['荣华', '榮華'],
  ['钦', '欽'],
  ['国荣', '國榮'],
  ['大华', '大華'],
  ['智强', '智強'],
  ['洪明', '洪明'],
  ['伟', '偉'],
  ['文哲', '文哲'],
  ['景仁', '景仁'],
  ['宏伟', '宏偉'],
  ['思顺', '思順'],
  ['玉庆', '玉慶'],
  ['锦荣', '錦榮'],
  ['雪', '雪'],
  ['丽', '麗'],
  ['海涛', '海濤'],
  ['少华', '少華'],
  ['俊杰', '俊傑'],
];
/** @type {[string, string][]} */
const COMMENTS = [
  ['红方先手', '紅方先手'],
  ['黑方应以屏风马', '黑方應以屏風馬'],
  ['这步棋走得很好', '這步棋走得很好'],
  ['此着是败着', '此著是敗著'],
  ['红方优势', '紅方優勢'],
  ['黑方稍好', '黑方稍好'],
  ['双方均势', '雙方均勢'],
  ['如改走车二进六', '如改走車二進六'],
  ['则黑方可以反击', '則黑方可以反擊'],
  ['弃子抢攻', '棄子搶攻'],
  ['黑方失误', '黑方失誤'],
  ['红方入局', '紅方入局'],
  ['绝杀', '絕殺'],
  ['和棋', '和棋'],
  ['马八进七', '馬八進七'],
  ['炮二平五', '炮二平五'],
  ['兵七进一', '兵七進一'],
  ['卒３进１', '卒３進１'],
  ['进车捉马', '進車捉馬'],
  ['退炮打车', '退炮打車'],
  ['局面复杂', '局面複雜'],
  ['这是常见的变化', '這是常見的變化'],
  ['双方兑子后进入残局', '雙方兌子後進入殘局'],
  ['红方多兵', '紅方多兵'],
  ['黑方的反击很有力', '黑方的反擊很有力'],
  ['正着', '正著'],
  ['妙手', '妙手'],
  ['不如改走', '不如改走'],
  ['以后', '以後'],
  ['形势对红方有利', '形勢對紅方有利'],
];
/** @type {[string, string][]} */
const MARKS = [
  ['，', '，'],
  ['。', '。'],
  ['！', '！'],
  ['？', '？'],
  ['；', '；'],
];

/** A small deterministic generator (xorshift32). */
export class Random {
  /** @param {number} start */
  constructor(start) {
    this.state = start >>> 0 || 1;
  }

  next() {
    let x = this.state;
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    this.state = x;
    return x;
  }

  /** @param {number} n */
  below(n) {
    return this.next() % n;
  }

  /** @template T @param {T[]} list @returns {T} */
  pick(list) {
    return list[this.below(list.length)];
  }
}

/**
 * @param {Random} random
 * @returns {[string, string]} a player's name
 */
function name(random) {
  const s = random.pick(SURNAMES);
  const g = random.pick(GIVEN);
  return [s[0] + g[0], s[1] + g[1]];
}

/** @param {string[][]} parts @returns {[string, string]} */
const join = (parts) => [parts.map((p) => p[0]).join(''), parts.map((p) => p[1]).join('')];

/**
 * A game text of one kind, in both scripts.
 * @param {Random} random
 * @returns {{ kind: string, simplified: string, traditional: string }}
 */
export function gameText(random) {
  const kinds = ['title', 'event', 'place', 'player', 'comment', 'comment'];
  const kind = random.pick(kinds);
  /** @type {[string, string]} */
  let text;
  if (kind === 'title') {
    text = join([name(random), [' 对 ', ' 對 '], name(random)]);
    if (random.below(2)) text = join([random.pick(OPENINGS)]);
  } else if (kind === 'event') {
    const year = String(1990 + random.below(36));
    text = join([[year + '年', year + '年'], random.pick(EVENTS)]);
    const round = random.below(9) + 1;
    if (random.below(2)) text = join([text, [`第${round}轮`, `第${round}輪`]]);
  } else if (kind === 'place') {
    text = random.pick(PLACES);
  } else if (kind === 'player') {
    text = name(random);
  } else {
    /** @type {[string, string][]} */
    const parts = [];
    const count = 1 + random.below(6);
    for (let i = 0; i < count; i++) {
      parts.push(random.pick(COMMENTS));
      parts.push(random.pick(MARKS));
    }
    text = join(parts);
  }
  return { kind, simplified: text[0], traditional: text[1] };
}

/** @type {Map<Encoding, Map<string, number[]>>} */
const encoders = new Map();

/**
 * The bytes of `text` in `encoding`; null when a character has none.
 * The table is the platform decoder's, read backwards.
 * @param {string} text
 * @param {Encoding} encoding
 * @returns {Uint8Array | null}
 */
export function encode(text, encoding) {
  let table = encoders.get(encoding);
  if (!table) {
    table = new Map();
    const decoder = new TextDecoder(encoding, { fatal: true });
    // Big5's own rows first, then the extensions a decoder also takes.
    const leads = [];
    for (let b = 0xa1; b <= 0xfe; b++) leads.push(b);
    for (let b = 0x81; b <= 0xa0; b++) leads.push(b);
    for (const lead of leads) {
      for (let trail = 0x40; trail <= 0xfe; trail++) {
        if (trail === 0x7f) continue;
        let c;
        try {
          c = decoder.decode(new Uint8Array([lead, trail]));
        } catch {
          continue;
        }
        if ([...c].length === 1 && !table.has(c)) table.set(c, [lead, trail]);
      }
    }
    encoders.set(encoding, table);
  }
  /** @type {number[]} */
  const bytes = [];
  for (const c of text) {
    const code = c.codePointAt(0) ?? 0;
    if (code < 0x80) {
      bytes.push(code);
      continue;
    }
    const pair = table.get(c);
    if (!pair) return null;
    bytes.push(...pair);
  }
  return new Uint8Array(bytes);
}
