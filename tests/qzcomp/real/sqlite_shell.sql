.headers on
CREATE TABLE t(a INTEGER PRIMARY KEY, b TEXT, c REAL);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
  INSERT INTO t SELECT i, printf('row %03d', i), i * 1.5 FROM n;
CREATE INDEX tb ON t(b);
CREATE TABLE u(k INTEGER, v TEXT);
INSERT INTO u SELECT a % 9, b FROM t WHERE a % 4 = 1;
SELECT count(*), sum(a), avg(c), min(b), max(b) FROM t;
SELECT a, b FROM t WHERE b LIKE 'row 1_5' ORDER BY a DESC;
SELECT a % 7 AS k, count(*), group_concat(a, '+') FROM t WHERE a < 40 GROUP BY k ORDER BY k;
SELECT t.a, u.k, u.v FROM t JOIN u ON u.k = t.a % 9 AND u.v < 'row 020' WHERE t.a BETWEEN 10 AND 13 ORDER BY 1, 3;
SELECT a, sum(c) OVER (ORDER BY a ROWS 2 PRECEDING), rank() OVER (PARTITION BY a % 3 ORDER BY a DESC) FROM t WHERE a <= 8;
SELECT json_object('a', 1, 'b', json_array(1, 2.5, 'x')), json_extract('{"k":[3,4]}', '$.k[1]');
SELECT date('2024-02-28', '+1 day'), strftime('%j %w %H:%M', '2024-12-31 13:05'), julianday('2000-01-01');
SELECT upper('abc'), substr('hello world', 7), replace('a-b-c', '-', '+'), quote(x'00ff'), length(zeroblob(100)), instr('abcabc', 'ca');
SELECT 9223372036854775807, -9223372036854775808, 1e308 * 10, 0.1 + 0.2, round(2.675, 2), 7 / 2, 7 / 2.0, 7 % 3, -7 % 3, 1 << 62, 5000000000 * 3;
SELECT printf('%5.2f|%-6d|%x|%e|%s|%lld|%g', 3.14159, 42, 255, 12345.678, 'z', -1234567890123, 1e-5);
SELECT CAST('12abc' AS INTEGER), CAST(3.99 AS INTEGER), typeof(1), typeof(1.0), typeof('1'), typeof(x'01'), typeof(NULL), '10' + 5;
UPDATE t SET c = c * 2 WHERE a % 50 = 0;
DELETE FROM t WHERE a > 290;
.mode csv
SELECT * FROM t WHERE a > 285 OR a % 100 = 0;
.mode line
SELECT * FROM t WHERE a = 123;
.mode list
.schema
.tables
PRAGMA integrity_check;
