#!/usr/bin/env python3
"""Writes the names of the eight date languages as UTF-16BE records.

Each language has three letter cases (0 upper, 1 lower, 2 initial capitals)
and per case 46 names in this order: 12 month names, 12 month abbreviations,
7 day names and 7 day abbreviations (Monday first), 4 era names (AD, A.D.,
BC, B.C.) and 4 meridian names (AM, A.M., PM, P.M.). Record
(language * 3 + case) * 46 + slot holds one name; the 36 Roman months (by
letter case) follow the 1,104 language records. A "?" inside a Vietnamese
name is part of the stored text. No name exceeds 32 UTF-16 units.

Outputs: src/datatype/tables/nls_names_data.h and nls_names_data.cpp (plain
integer arrays: the text bytes, each record's offset and byte length).
Rerun from the repository root: python3 tools/gen_nls_date_lang.py
(--check: exit 1 when the committed files differ).
"""
import sys
from pathlib import Path

LANGUAGES = ["AMERICAN", "KOREAN", "JAPANESE", "VIETNAMESE", "BRAZILIAN PORTUGUESE",
             "TRADITIONAL CHINESE", "RUSSIAN", "SIMPLIFIED CHINESE"]

# Per table and language: one list of names per letter case (upper, lower,
# initial capitals); languages without letter case repeat one list.
NAMES = {
    'month names': {
        'AMERICAN': [
            ['JANUARY', 'FEBRUARY', 'MARCH', 'APRIL', 'MAY', 'JUNE', 'JULY', 'AUGUST', 'SEPTEMBER', 'OCTOBER', 'NOVEMBER', 'DECEMBER'],  # upper
            ['january', 'february', 'march', 'april', 'may', 'june', 'july', 'august', 'september', 'october', 'november', 'december'],  # lower
            ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'],  # initial capitals
        ],
        'KOREAN': [['1월', '2월', '3월', '4월', '5월', '6월', '7월', '8월', '9월', '10월', '11월', '12월']] * 3,
        'JAPANESE': [['1月', '2月', '3月', '4月', '5月', '6月', '7月', '8月', '9月', '10月', '11月', '12月']] * 3,
        'VIETNAMESE': [
            ['THANG MÔ?T', 'THANG HAI', 'THANG BA', 'THANG TƯ', 'THANG NĂM', 'THANG SAU', 'THANG BA?Y', 'THANG TAM', 'THANG CHIN', 'THANG MƯƠ?I', 'THANG MƯƠ?I MÔ?T', 'THANG MƯƠ?I HAI'],  # upper
            ['tháng mô?t', 'tháng hai', 'tháng ba', 'tháng tư', 'tháng năm', 'tháng sáu', 'tháng ba?y', 'tháng tám', 'tháng chín', 'tháng mươ?i', 'tháng mươ?i mô?t', 'tháng mươ?i hai'],  # lower
            ['Tháng Mô?T', 'Tháng Hai', 'Tháng Ba', 'Tháng Tư', 'Tháng Năm', 'Tháng Sáu', 'Tháng Ba?Y', 'Tháng Tám', 'Tháng Chín', 'Tháng Mươ?I', 'Tháng Mươ?I Mô?T', 'Tháng Mươ?I Hai'],  # initial capitals
        ],
        'BRAZILIAN PORTUGUESE': [
            ['JANEIRO', 'FEVEREIRO', 'MARÇO', 'ABRIL', 'MAIO', 'JUNHO', 'JULHO', 'AGOSTO', 'SETEMBRO', 'OUTUBRO', 'NOVEMBRO', 'DEZEMBRO'],  # upper
            ['janeiro', 'fevereiro', 'março', 'abril', 'maio', 'junho', 'julho', 'agosto', 'setembro', 'outubro', 'novembro', 'dezembro'],  # lower
            ['Janeiro', 'Fevereiro', 'Março', 'Abril', 'Maio', 'Junho', 'Julho', 'Agosto', 'Setembro', 'Outubro', 'Novembro', 'Dezembro'],  # initial capitals
        ],
        'TRADITIONAL CHINESE': [['1月', '2月', '3月', '4月', '5月', '6月', '7月', '8月', '9月', '10月', '11月', '12月']] * 3,
        'RUSSIAN': [
            ['ЯНВАРЬ', 'ФЕВРАЛЬ', 'МАРТ', 'АПРЕЛЬ', 'МАЙ', 'ИЮНЬ', 'ИЮЛЬ', 'АВГУСТ', 'СЕНТЯБРЬ', 'ОКТЯБРЬ', 'НОЯБРЬ', 'ДЕКАБРЬ'],  # upper
            ['январь', 'февраль', 'март', 'апрель', 'май', 'июнь', 'июль', 'август', 'сентябрь', 'октябрь', 'ноябрь', 'декабрь'],  # lower
            ['Январь', 'Февраль', 'Март', 'Апрель', 'Май', 'Июнь', 'Июль', 'Август', 'Сентябрь', 'Октябрь', 'Ноябрь', 'Декабрь'],  # initial capitals
        ],
        'SIMPLIFIED CHINESE': [['1月', '2月', '3月', '4月', '5月', '6月', '7月', '8月', '9月', '10月', '11月', '12月']] * 3,
    },
    'month abbreviations': {
        'AMERICAN': [
            ['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC'],  # upper
            ['jan', 'feb', 'mar', 'apr', 'may', 'jun', 'jul', 'aug', 'sep', 'oct', 'nov', 'dec'],  # lower
            ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'],  # initial capitals
        ],
        'KOREAN': [['1월', '2월', '3월', '4월', '5월', '6월', '7월', '8월', '9월', '10월', '11월', '12월']] * 3,
        'JAPANESE': [['1月', '2月', '3月', '4月', '5月', '6月', '7月', '8月', '9月', '10月', '11月', '12月']] * 3,
        'VIETNAMESE': [
            ['THANG MÔ?T', 'THANG HAI', 'THANG BA', 'THANG TƯ', 'THANG NĂM', 'THANG SAU', 'THANG BA?Y', 'THANG TAM', 'THANG CHIN', 'THANG MƯƠ?I', 'THANG MƯƠI MÔT', 'THANG MƯƠI HAI'],  # upper
            ['tháng mô?t', 'tháng hai', 'tháng ba', 'tháng tư', 'tháng năm', 'tháng sáu', 'tháng ba?y', 'tháng tám', 'tháng chín', 'tháng mươ?i', 'tháng mười một', 'tháng mười hai'],  # lower
            ['Tháng Mô?T', 'Tháng Hai', 'Tháng Ba', 'Tháng Tư', 'Tháng Năm', 'Tháng Sáu', 'Tháng Ba?Y', 'Tháng Tám', 'Tháng Chín', 'Tháng Mươ?I', 'Tháng Mươ?I Mô?T', 'Tháng Mươ?I Hai'],  # initial capitals
        ],
        'BRAZILIAN PORTUGUESE': [
            ['JAN', 'FEV', 'MAR', 'ABR', 'MAI', 'JUN', 'JUL', 'AGO', 'SET', 'OUT', 'NOV', 'DEZ'],  # upper
            ['jan', 'fev', 'mar', 'abr', 'mai', 'jun', 'jul', 'ago', 'set', 'out', 'nov', 'dez'],  # lower
            ['Jan', 'Fev', 'Mar', 'Abr', 'Mai', 'Jun', 'Jul', 'Ago', 'Set', 'Out', 'Nov', 'Dez'],  # initial capitals
        ],
        'TRADITIONAL CHINESE': [['1月', '2月', '3月', '4月', '5月', '6月', '7月', '8月', '9月', '10月', '11月', '12月']] * 3,
        'RUSSIAN': [
            ['ЯНВ', 'ФЕВ', 'МАР', 'АПР', 'МАЙ', 'ИЮН', 'ИЮЛ', 'АВГ', 'СЕН', 'ОКТ', 'НОЯ', 'ДЕК'],  # upper
            ['янв', 'фев', 'мар', 'апр', 'май', 'июн', 'июл', 'авг', 'сен', 'окт', 'ноя', 'дек'],  # lower
            ['Янв', 'Фев', 'Мар', 'Апр', 'Май', 'Июн', 'Июл', 'Авг', 'Сен', 'Окт', 'Ноя', 'Дек'],  # initial capitals
        ],
        'SIMPLIFIED CHINESE': [['1月', '2月', '3月', '4月', '5月', '6月', '7月', '8月', '9月', '10月', '11月', '12月']] * 3,
    },
    'day names': {
        'AMERICAN': [
            ['MONDAY', 'TUESDAY', 'WEDNESDAY', 'THURSDAY', 'FRIDAY', 'SATURDAY', 'SUNDAY'],  # upper
            ['monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday', 'sunday'],  # lower
            ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday'],  # initial capitals
        ],
        'KOREAN': [['월요일', '화요일', '수요일', '목요일', '금요일', '토요일', '일요일']] * 3,
        'JAPANESE': [['月曜日', '火曜日', '水曜日', '木曜日', '金曜日', '土曜日', '日曜日']] * 3,
        'VIETNAMESE': [
            ['THƯ HAI', 'THƯ BA', 'THƯ TƯ', 'THƯ NĂM', 'THƯ SAU', 'THƯ BAY', 'CHU NHÂT'],  # upper
            ['thứ hai', 'thứ ba', 'thứ tư', 'thứ năm', 'thứ sáu', 'thứ bảy', 'chủ nhật'],  # lower
            ['Thứ Hai', 'Thứ Ba', 'Thứ Tư', 'Thứ Năm', 'Thứ Sáu', 'Thứ BảY', 'Chủ NhậT'],  # initial capitals
        ],
        'BRAZILIAN PORTUGUESE': [
            ['SEGUNDA-FEIRA', 'TERÇA-FEIRA', 'QUARTA-FEIRA', 'QUINTA-FEIRA', 'SEXTA-FEIRA', 'SÁBADO', 'DOMINGO'],  # upper
            ['segunda-feira', 'terça-feira', 'quarta-feira', 'quinta-feira', 'sexta-feira', 'sábado', 'domingo'],  # lower
            ['Segunda-Feira', 'Terça-Feira', 'Quarta-Feira', 'Quinta-Feira', 'Sexta-Feira', 'Sábado', 'Domingo'],  # initial capitals
        ],
        'TRADITIONAL CHINESE': [['星期一', '星期二', '星期三', '星期四', '星期五', '星期六', '星期日']] * 3,
        'RUSSIAN': [
            ['ПОНЕДЕЛЬНИК', 'ВТОРНИК', 'СРЕДА', 'ЧЕТВЕРГ', 'ПЯТНИЦА', 'СУББОТА', 'ВОСКРЕСЕНЬЕ'],  # upper
            ['понедельник', 'вторник', 'среда', 'четверг', 'пятница', 'суббота', 'воскресенье'],  # lower
            ['Понедельник', 'Вторник', 'Среда', 'Четверг', 'Пятница', 'Суббота', 'Воскресенье'],  # initial capitals
        ],
        'SIMPLIFIED CHINESE': [['星期一', '星期二', '星期三', '星期四', '星期五', '星期六', '星期日']] * 3,
    },
    'day abbreviations': {
        'AMERICAN': [
            ['MON', 'TUE', 'WED', 'THU', 'FRI', 'SAT', 'SUN'],  # upper
            ['mon', 'tue', 'wed', 'thu', 'fri', 'sat', 'sun'],  # lower
            ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'],  # initial capitals
        ],
        'KOREAN': [['월', '화', '수', '목', '금', '토', '일']] * 3,
        'JAPANESE': [['月', '火', '水', '木', '金', '土', '日']] * 3,
        'VIETNAMESE': [
            ['THƯ HAI', 'THƯ BA', 'THƯ TƯ', 'THƯ NĂM', 'THƯ ?SAU', 'THƯ ?BAY', 'CHU NHÂT'],  # upper
            ['thứ hai', 'thứ ba', 'thứ tư', 'thứ năm', 'thư ?sáu', 'thư ?bảy', 'chủ nhật'],  # lower
            ['Thứ Hai', 'Thứ Ba', 'Thứ Tư', 'Thứ Năm', 'Thư ?Sáu', 'Thư ?BảY', 'Chủ NhậT'],  # initial capitals
        ],
        'BRAZILIAN PORTUGUESE': [
            ['SEG', 'TER', 'QUA', 'QUI', 'SEX', 'SÁB', 'DOM'],  # upper
            ['seg', 'ter', 'qua', 'qui', 'sex', 'sáb', 'dom'],  # lower
            ['Seg', 'Ter', 'Qua', 'Qui', 'Sex', 'Sáb', 'Dom'],  # initial capitals
        ],
        'TRADITIONAL CHINESE': [['星期一', '星期二', '星期三', '星期四', '星期五', '星期六', '星期日']] * 3,
        'RUSSIAN': [
            ['ПН', 'ВТ', 'СР', 'ЧТ', 'ПТ', 'СБ', 'ВС'],  # upper
            ['пн', 'вт', 'ср', 'чт', 'пт', 'сб', 'вс'],  # lower
            ['Пн', 'Вт', 'Ср', 'Чт', 'Пт', 'Сб', 'Вс'],  # initial capitals
        ],
        'SIMPLIFIED CHINESE': [['星期一', '星期二', '星期三', '星期四', '星期五', '星期六', '星期日']] * 3,
    },
    'era names': {
        'AMERICAN': [
            ['AD', 'A.D.', 'BC', 'B.C.'],  # upper
            ['ad', 'a.d.', 'bc', 'b.c.'],  # lower
            ['Ad', 'A.D.', 'Bc', 'B.C.'],  # initial capitals
        ],
        'KOREAN': [['서기', '서기', '기원전', '기원전']] * 3,
        'JAPANESE': [['西暦', '西暦', '紀元前', '紀元前']] * 3,
        'VIETNAMESE': [
            ['AD', 'AD', 'BC', 'BC'],  # upper
            ['AD', 'AD', 'BC', 'BC'],  # lower
            ['Ad', 'Ad', 'Bc', 'Bc'],  # initial capitals
        ],
        'BRAZILIAN PORTUGUESE': [
            ['D.C.', 'D.C.', 'A.C.', 'A.C.'],  # upper
            ['d.C.', 'd.C.', 'a.C.', 'a.C.'],  # lower
            ['D.C.', 'D.C.', 'A.C.', 'A.C.'],  # initial capitals
        ],
        'TRADITIONAL CHINESE': [['西元', '西元', '西元前', '西元前']] * 3,
        'RUSSIAN': [
            ['Н.З.', 'Н.З.', 'ДО Н.З.', 'ДО Н.З.'],  # upper
            ['н.з.', 'н.з.', 'до н.з.', 'до н.з.'],  # lower
            ['Н.З.', 'Н.З.', 'До Н.З.', 'До Н.З.'],  # initial capitals
        ],
        'SIMPLIFIED CHINESE': [['公元', '公元', '公元前', '公元前']] * 3,
    },
    'meridian names': {
        'AMERICAN': [
            ['AM', 'A.M.', 'PM', 'P.M.'],  # upper
            ['am', 'a.m.', 'pm', 'p.m.'],  # lower
            ['Am', 'A.M.', 'Pm', 'P.M.'],  # initial capitals
        ],
        'KOREAN': [['오전', '오전', '오후', '오후']] * 3,
        'JAPANESE': [['午前', '午前', '午後', '午後']] * 3,
        'VIETNAMESE': [
            ['SANG', 'SANG', 'CHIÊ?U', 'CHIÊ?U'],  # upper
            ['Sáng', 'Sáng', 'Chiê?u', 'Chiê?u'],  # lower
            ['Sáng', 'Sáng', 'Chiê?U', 'Chiê?U'],  # initial capitals
        ],
        'BRAZILIAN PORTUGUESE': [
            ['MANHÃ', 'MANHÃ', 'TARDE', 'TARDE'],  # upper
            ['manhã', 'manhã', 'tarde', 'tarde'],  # lower
            ['Manhã', 'Manhã', 'Tarde', 'Tarde'],  # initial capitals
        ],
        'TRADITIONAL CHINESE': [['上午', '上午', '下午', '下午']] * 3,
        'RUSSIAN': [
            ['AM', 'AM', 'PM', 'PM'],  # upper
            ['am', 'am', 'pm', 'pm'],  # lower
            ['Am', 'Am', 'Pm', 'Pm'],  # initial capitals
        ],
        'SIMPLIFIED CHINESE': [['上午', '上午', '下午', '下午']] * 3,
    },}

ROMAN = ["I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"]
TABLE_ORDER = ["month names", "month abbreviations", "day names", "day abbreviations",
               "era names", "meridian names"]
TABLE_SIZES = [12, 12, 7, 7, 4, 4]
MAX_UNITS = 32
OUT_DIR = Path("src/datatype/tables")
HEADER = "// generated by tools/gen_nls_date_lang.py; do not edit\n"


def records():
    out = []
    for lang in LANGUAGES:
        for case in range(3):
            for table, size in zip(TABLE_ORDER, TABLE_SIZES):
                names = NAMES[table][lang][case]
                assert len(names) == size, (table, lang, case)
                out.extend(names)
    for case in range(3):
        for r in ROMAN:
            out.append(r if case == 0 else r.lower() if case == 1 else r[0] + r[1:].lower())
    return out


def render():
    names = records()
    text, offsets, lengths = bytearray(), [], []
    for name in names:
        data = name.encode("utf-16-be")
        assert len(data) <= 2 * MAX_UNITS, name
        offsets.append(len(text))
        lengths.append(len(data))
        text += data

    def array(ctype, cname, values, per_line):
        rows = ["    " + ", ".join(str(v) for v in values[i:i + per_line]) + ","
                for i in range(0, len(values), per_line)]
        return "const %s %s[] = {\n%s\n};\n" % (ctype, cname, "\n".join(rows))

    header = (HEADER + "#pragma once\n\n#include <cstdint>\n\n"
              "constexpr int kNlsNamesPerCase = 46;\n"
              "constexpr int kNlsRomanFirst = %d;\n"
              "constexpr int kNlsRecordCount = %d;\n\n"
              "// UTF-16BE text of every record, its byte offset and byte length.\n"
              "extern const uint8_t nls_name_text[];\n"
              "extern const uint16_t nls_name_offset[];\n"
              "extern const uint8_t nls_name_len[];\n"
              % (len(LANGUAGES) * 3 * 46, len(names)))
    source = (HEADER + '#include "nls_names_data.h"\n\n'
              + array("uint8_t", "nls_name_text", list(text), 16) + "\n"
              + array("uint16_t", "nls_name_offset", offsets, 12) + "\n"
              + array("uint8_t", "nls_name_len", lengths, 16))
    return {OUT_DIR / "nls_names_data.h": header, OUT_DIR / "nls_names_data.cpp": source}


def main():
    outputs = render()
    if "--check" in sys.argv[1:]:
        stale = [str(p) for p, t in outputs.items() if not p.exists() or p.read_text() != t]
        if stale:
            print("stale: " + ", ".join(stale))
            return 1
        return 0
    for path, text in outputs.items():
        if not path.exists() or path.read_text() != text:
            path.write_text(text)
    print("%s: %d records" % (OUT_DIR, len(records())))
    return 0


if __name__ == "__main__":
    sys.exit(main())
