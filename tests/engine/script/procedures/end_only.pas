procedure P;
begin
end;

end.

(*expect
*)
